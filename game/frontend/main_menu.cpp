#include "game/frontend/main_menu.h"

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "game/frontend/game_links.h"
#include "game/frontend/gpgs_ids.h"
#include "game/frontend/share_links.h"
#include "services/games/games_service.h"

namespace pref = names::pref;

void MainMenu::awake() {
  engine::Preferences& p = engine().prefs();
  rated = p.get_int(pref::kRated);
  auto* app = engine().application();
  // Only visits with a network and no rating yet are counted, so offline visits do not bring the
  // prompt closer.
  if (app && app->internet_reachable() && rated == 0) {
    r = p.get_int(pref::kRateCount);
    l = p.get_int(pref::kRateAgainAt);
    ++r;
    p.set_int(pref::kRateCount, r);
    // With empty preferences the first visit saves 1, and the second shows the prompt and saves 3.
    // If RateLater then draws 7, the next visits count 4, 5 and 6, and the one that reaches 7
    // shows the prompt again and saves 8.
    if (r == 2) {
      show_prompt();
      ++r;
      p.set_int(pref::kRateCount, l + r);
    } else if (l != 0 && r == l) {
      show_prompt();
      ++r;
      p.set_int(pref::kRateCount, r);
    }
  }
  start_routine(waitforspawn());
}

void MainMenu::update() {
  // Development key: R starts the rating prompt over from the first visit.
  if (engine().input().dev_pressed(engine::Key::R)) {
    engine().prefs().delete_key(pref::kRateCount);
    engine().prefs().delete_key(pref::kRateAgainAt);
  }
  SpawnDecider = engine().random().range_int(0, 10);
  if (prompt_waiting_ && !(saveconfirmation && saveconfirmation->active())) show_prompt_now();
}

void MainMenu::show_prompt() {
  // Shown from the first frame on, once nothing else has the menu's word.
  prompt_waiting_ = true;
}

void MainMenu::show_prompt_now() {
  prompt_waiting_ = false;
  if (ratingscreen) ratingscreen->set_active(true);
  if (maincanvas) maincanvas->set_active(false);
  if (mainmenu) mainmenu->set_active(false);
}

void MainMenu::close_prompt() {
  if (ratingscreen) ratingscreen->set_active(false);
  if (maincanvas) maincanvas->set_active(true);
  if (mainmenu) mainmenu->set_active(true);
}

void MainMenu::spawn(const engine::Prefab& to, int below, const engine::ObjectRef& at,
                     const engine::ObjectRef& turn) {
  // A draw at or above the limit keeps the last template: with 5, a limit of 4 changes nothing
  // while 7 switches. Draws end at 9, so a limit of 10 always switches.
  if (SpawnDecider < below) blob1 = to;
  if (!blob1 || !at || !turn) return;
  world().instantiate(blob1, at->transform().position(), turn->transform().rotation());
}

engine::Routine MainMenu::waitforspawn() {
  spawn(b1, 4, spawnpoint3Blob1, spawnpoint3Blob1);
  // The waits use real time because GameManager holds the time scale at 0.
  co_await engine::wait_real_seconds(4.0f);
  spawn(b2, 7, spawnpoint1Blob1, spawnpoint3Blob1);
  co_await engine::wait_real_seconds(5.0f);
  spawn(b3, 10, spawnpoint2Blob1, spawnpoint2Blob1);
  co_await engine::wait_real_seconds(6.0f);
  start_routine(waitforspawn2());
}

// Each round ends by starting the next; a loop in one routine is the same
// sequence of creations and waits.
engine::Routine MainMenu::waitforspawn2() {
  for (;;) {
    co_await engine::wait_real_seconds(20.0f);
    spawn(b3, 4, spawnpoint1Blob1, spawnpoint3Blob1);
    co_await engine::wait_real_seconds(5.0f);
    spawn(b1, 7, spawnpoint3Blob1, spawnpoint3Blob1);
    co_await engine::wait_real_seconds(6.0f);
    spawn(b2, 10, spawnpoint2Blob1, spawnpoint2Blob1);
    co_await engine::wait_real_seconds(7.0f);
  }
}

void MainMenu::spawn2() {
  // Adds a further endless round beside any already running.
  start_routine(waitforspawn2());
}

void MainMenu::options() {
  if (a) a->set_bool(names::anim::kOption, true);
}

void MainMenu::Notification() {}

std::string MainMenu::notice_for(std::string_view what) {
  return "Could not open " + std::string(what);
}

void MainMenu::open(const std::string& url, std::string_view what) {
  auto* app = engine().application();
  std::shared_ptr<engine::UrlOpening> opening = app ? app->open_url(url) : nullptr;
  using State = engine::UrlOpening::State;
  if (opening && opening->state() == State::Pending) {
    // The desktop's handler answers later; the menu goes on meanwhile.
    start_routine(watch_opening(std::move(opening), std::string(what)));
    return;
  }
  if (!opening || opening->state() == State::Failed) show_notice(what);
}

void MainMenu::show_notice(std::string_view what) {
  engine::Text* t = linknotice.get();
  if (!t) return;
  t->text = notice_for(what);
  t->object().set_active(true);
  start_routine(hide_notice(++notices_));
}

engine::Routine MainMenu::watch_opening(std::shared_ptr<engine::UrlOpening> opening,
                                        std::string what) {
  while (opening->state() == engine::UrlOpening::State::Pending)
    co_await engine::wait_real_seconds(0.1f);
  if (opening->state() == engine::UrlOpening::State::Failed) show_notice(what);
}

engine::Routine MainMenu::hide_notice(int shown) {
  co_await engine::wait_real_seconds(kNoticeSeconds);
  // A later notice keeps its own full time.
  if (shown == notices_)
    if (engine::Text* t = linknotice.get()) t->object().set_active(false);
}

void MainMenu::Privacypolicy() {
  open(game_links::in_use(engine()).privacy_policy, "the privacy policy");
}

void MainMenu::EnginePolicy() {
  open(game_links::in_use(engine()).engine_policy, "the engine's privacy policy");
}

void MainMenu::QUIMBEL() {
  open(game_links::in_use(engine()).share.target, "the store page");
}

// The design reports the share after the link is handed over, whether or
// not a browser took it; the notice tells the player it did not.
void MainMenu::FB() {
  open(share_links::feed_link(game_links::in_use(engine()).share), "the feed dialog");
  report_share();
}

void MainMenu::Twitter() {
  open(share_links::menu_tweet_link(game_links::in_use(engine()).share), "the tweet page");
  report_share();
}

void MainMenu::report_share() {
  // The callback stores "a" whatever the outcome; without a games service
  // there is no callback, and the share still counts.
  engine::Engine* e = &engine();
  // Captures the engine and not the menu, so a late answer does not need the menu object to exist
  // still.
  auto done = [e](bool) { e->prefs().set_int(pref::kShared, 1); };
  if (auto* games = engine().service<services::games::GamesService>())
    games->report_progress(GPGSIds::achievement_sharing_is_caring, 100.0, done);
  else
    done(false);
}

void MainMenu::RateNow() {
  close_prompt();
  open(game_links::in_use(engine()).rate_page, "the rating page");
  engine().prefs().set_int(pref::kRated, 10);
}

void MainMenu::RateLater() {
  close_prompt();
  engine::Preferences& p = engine().prefs();
  // From the second time on the lower bound is 10 or more: the draw then
  // returns the lower bound (Random::range_int), at or below the count.
  p.set_int(pref::kRateAgainAt, engine().random().range_int(p.get_int(pref::kRateCount) + 3, 10));
}
