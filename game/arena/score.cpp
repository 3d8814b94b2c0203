#include "game/arena/score.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "engine/core/log.h"
#include "engine/core/number_text.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/scene/audio_source.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/core/run_clock.h"
#include "game/effects/ripple_post_processor.h"
#include "game/frontend/gpgs_ids.h"
#include "services/games/games_service.h"

namespace {

constexpr float kSlowMotionScale = 0.4f;
constexpr float kSlowMotionSeconds = 20.0f;   // real time
constexpr float kDoubleShootSeconds = 10.0f;  // real time
constexpr float kMuzzleTurn = 10.0f;

void set_text(engine::Ref<engine::Text>& label, const std::string& text) {
  if (engine::Text* t = label.get()) t->set_text(text);
}

// One use of a power-up, the least a counter ever starts a run with.
void show_one(engine::Text* label) {
  if (label) label->text.assign(1, '1');
}

void set_color(engine::Ref<engine::Image>& image, engine::Color color) {
  if (engine::Image* i = image.get()) i->color = color;
}

void set_interactable(engine::Ref<engine::Button>& button, bool on) {
  if (engine::Button* b = button.get()) b->set_interactable(on);
}

}  // namespace

void Score::awake() {
  engine().clock().set_time_scale(1.0f);
}

void Score::start() {
  // A player who owns none of a power-up still gets one use per run. A stored
  // count of exactly 1 keeps the label's own text. A key never stored reads
  // as "", which is no number: the rest is skipped and the labels keep their
  // scene texts (update() fills an empty one).
  const auto slomo = stored_count(names::pref::kSlomo);
  if (!slomo) return;
  if (*slomo == 0) show_one(slomono.get());

  const auto doubleshoot = stored_count(names::pref::kDoubleShoot);
  if (!doubleshoot) return;
  if (*doubleshoot == 0) show_one(dbno.get());

  if (*slomo > 1) set_text(slomono, engine().prefs().get_string(names::pref::kSlomo));
  if (*doubleshoot > 1) set_text(dbno, engine().prefs().get_string(names::pref::kDoubleShoot));

  db = false;
  p = false;
  engine().clock().set_time_scale(1.0f);
}

void Score::update() {
  if (engine::Text* t = slomono.get(); t && t->text.empty()) show_one(t);
  if (engine::Text* t = dbno.get(); t && t->text.empty()) show_one(t);

  if (engine().input().dev_held(engine::Key::H)) request_time_scale(engine(), pp, 1.0f);

  engine::GameObject* menu = pausemenu.get();
  if (menu && menu->active()) {
    pitchshift();
  } else {
    Resume();
  }
}

void Score::fixed_update() {
  engine::Text* label = score.get();
  if (!label) return;
  // Written into a stack buffer and assigned: the label's string keeps its
  // capacity, so this step allocates nothing.
  // The score is the time the turret was alive: the level time, less any step
  // that ran while the run was stopped (nothing should, but a score must not
  // be padded if something set the scale behind a menu).
  if (!run_stopped(pp.get())) survived_ += engine().clock().fixed_step();
  char buffer[engine::kGeneralFloatChars];
  const float shown = engine::round_hundredths_half_even(static_cast<float>(survived_));
  const std::size_t n = engine::format_general(shown, buffer, sizeof buffer);
  label->set_text(std::string_view(buffer, n));
}

void Score::pitchshift() {
  engine::AudioSource* source = a.get();
  if (!source) return;
  // The fade steps by the physics step's length in real time, not by the
  // frame time: the same amount each frame.
  const float d = engine().clock().fixed_unscaled_step();
  if (source->pitch() >= 0.0f) source->set_pitch(source->pitch() - 2.0f * d);
  if (source->pitch() <= 0.0f) source->pause();
}

void Score::Resume() {
  engine::AudioSource* source = a.get();
  if (!source) return;
  source->set_pitch(source->pitch() + 2.0f * engine().clock().unscaled_delta());
  if (source->pitch() > 1.0f) source->set_pitch(1.0f);
}

void Score::slow() {
  report_opportunist();

  engine::Clock& clock = engine().clock();
  bool start_it = false;
  if (clock.time_scale() == 1.0f) {
    if (!slomono) return;
    const auto left = label_count(*slomono, "slow-motion");
    if (!left) return;
    start_it = *left > 0;
    if (start_it) {
      if (RipplePostProcessor* ripple = r.get()) ripple->Ripple();
      clock.set_time_scale(kSlowMotionScale);
      set_color(slowp, dbpressed ? dbpressed->color : engine::Color::white());
      write_count(*slomono, *left - 1);
      store_count(names::pref::kSlomo, *slomono);
      set_interactable(sm, false);
      slow_running_ = true;
      slow_until_ = clock.real_time() + kSlowMotionSeconds;
      start_routine(stopsm());
      return;
    }
  }
  request_time_scale(engine(), pp, 1.0f);
  set_color(slowp, engine::Color::white());
}

engine::Routine Score::stopsm() {
  co_await engine::wait_real_seconds(kSlowMotionSeconds);
  // Only slow motion itself is undone. Whatever froze the game meanwhile (the
  // pause menu, a hit) keeps it frozen and restarts it at full speed itself;
  // setting 1 here would run the arena on behind the pause or revive menu.
  engine::Clock& clock = engine().clock();
  if (clock.time_scale() == kSlowMotionScale) request_time_scale(engine(), pp, 1.0f);
  set_color(slowp, engine::Color::white());
  set_interactable(sm, true);
  slow_running_ = false;
}

void Score::DoubleShoot() {
  report_opportunist();

  if (!db) {
    if (!dbno) return;
    const auto left = label_count(*dbno, "double-shoot");
    if (!left) return;
    if (*left > 0) {
      hueshift();
      set_color(dbp, dbpressed ? dbpressed->color : engine::Color::white());
      db = true;
      if (engine::GameObject* muzzle = shootpoint.get()) muzzle->set_active(true);
      if (engine::GameObject* turned = sp1.get()) turned->transform().rotate(kMuzzleTurn);
      write_count(*dbno, *left - 1);
      store_count(names::pref::kDoubleShoot, *dbno);
      set_interactable(bd, false);
      double_until_ = engine().clock().real_time() + kDoubleShootSeconds;
      start_routine(stopDb());
    }
    return;
  }
  // Switched off by hand: the running stopDb still comes at its time.
  end_double_shoot();
}

engine::Routine Score::stopDb() {
  co_await engine::wait_real_seconds(kDoubleShootSeconds);
  end_double_shoot();
  set_interactable(bd, true);
}

void Score::end_double_shoot() {
  db = false;
  if (engine::GameObject* muzzle = shootpoint.get()) muzzle->set_active(false);
  if (engine::GameObject* turned = sp1.get()) turned->transform().rotate(-kMuzzleTurn);
  set_color(dbp, engine::Color::white());
}

float Score::slow_motion_left() const {
  if (!slow_running_) return 0.0f;
  return static_cast<float>(std::max(0.0, slow_until_ - engine().clock().real_time()));
}

float Score::double_shoot_left() const {
  if (!db) return 0.0f;
  return static_cast<float>(std::max(0.0, double_until_ - engine().clock().real_time()));
}

void Score::hueshift() {
  if (engine::Animator* animator = anim.get()) {
    animator->set_bool(names::anim::kFadeIn, true);
    animator->set_bool(names::anim::kFadeOut, false);
  }
  start_routine(hue());
}

engine::Routine Score::hue() {
  co_await engine::wait_real_seconds(9.0f);
  if (engine::Animator* animator = anim.get()) {
    animator->set_bool(names::anim::kFadeIn, false);
    animator->set_bool(names::anim::kFadeOut, true);
  }
  co_await engine::wait_real_seconds(1.0f);
  if (engine::Animator* animator = anim.get()) {
    animator->set_bool(names::anim::kFadeIn, false);
    animator->set_bool(names::anim::kFadeOut, false);
  }
}

void Score::report_opportunist() {
  auto* games = engine().service<services::games::GamesService>();
  if (!games) return;
  // The run controller counts the answers, whatever they say.
  games->report_progress(GPGSIds::achievement_opportunist, 100.0, [run = pp](bool) {
    if (PlayerSpawner* spawner = run.get()) spawner->achvmnt += 1;
  });
}

std::optional<std::int32_t> Score::stored_count(std::string_view key) const {
  const std::string text = engine().prefs().get_string(key);
  const auto count = engine::parse_int32(text);
  // A fresh install has stored nothing yet: that is no fault worth a line.
  if (!count && !text.empty()) {
    engine::log_error(std::string("Score: the stored count \"").append(key) +
                      "\" is not a whole number: \"" + text + "\"");
  }
  return count;
}

std::optional<std::int32_t> Score::label_count(const engine::Text& label, const char* what) {
  const auto count = engine::parse_int32(label.text);
  if (!count) {
    engine::log_error(std::string("Score: the ") + what + " counter is not a whole number: \"" +
                      label.text + "\"");
  }
  return count;
}

void Score::write_count(engine::Text& label, std::int32_t count) {
  char buffer[16];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, count);
  (void)ec;  // 16 chars always hold an int32
  label.set_text(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void Score::store_count(std::string_view key, const engine::Text& label) {
  // A use is spent for good the moment it starts: a restart, a crash or a
  // quit does not hand it back.
  engine().prefs().set_string(key, label.text);
}
