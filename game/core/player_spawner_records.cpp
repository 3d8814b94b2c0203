// The end of a run: saving the score, leaving for the menu, play time, kills
// and the survival-time achievements.
#include <string>

#include "engine/core/log.h"
#include "engine/core/number_text.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/core/game_config.h"
#include "game/core/highscore_saves.h"
#include "game/core/highscore_table.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/core/run_records.h"
#include "game/frontend/gpgs_ids.h"
#include "services/cloud/cloud_sdk.h"
#include "services/cloud/operator_tool.h"
#include "services/cloud/record_keys.h"
#include "services/games/games_service.h"

namespace {

services::games::GamesService* games(engine::Engine& e) {
  return e.service<services::games::GamesService>();
}

}  // namespace

void PlayerSpawner::update() {
  if (engine().input().dev_pressed(engine::Key::R))
    engine().prefs().delete_key(names::pref::kSaveTime);
  if (savenow) Save();
  report_survival_windows();
  if (engine().prefs().get_int(names::pref::kShared) == 1) ++achvmnt;
}

float PlayerSpawner::score(bool log_failure) const {
  const std::string_view text = t ? std::string_view(t->text) : std::string_view();
  if (auto value = engine::parse_float(text)) return *value;
  if (log_failure)
    engine::log_error("The score \"" + std::string(text) + "\" is not a number; 0 is recorded");
  return 0.0f;
}

void PlayerSpawner::report_survival_windows() {
  auto* service = games(engine());
  if (!service) return;
  // Read quietly: a label that is not a number yet simply lies in no window.
  const float s = score(false);
  for (const SurvivalWindow& window : kSurvivalWindows) {
    if (s > window.lower && s < window.upper) {
      service->report_progress(window.achievement, 100.0,
                               [self = engine::Ref<PlayerSpawner>(this)](bool ok) {
                                 if (ok && self) ++self->achvmnt;
                               });
    }
  }
}

void PlayerSpawner::report_play_time(float total) {
  auto* service = games(engine());
  if (!service) return;
  // The play-time achievements follow the total itself, so a report that
  // arrives twice (or a total that was reset) never counts time twice.
  const std::int32_t steps = engine::round_half_even(total);
  service->set_steps_at_least(GPGSIds::achievement_i_love_this_game, steps);
  service->set_steps_at_least(GPGSIds::achievement_addicted, steps);
  service->set_steps_at_least(GPGSIds::achievement_best_game_ever, steps);
}

void PlayerSpawner::account_play_time(float s) {
  auto& prefs = engine().prefs();
  // Added where it is stored, so a second copy's play time is kept too.
  prefs.add_float(names::pref::kSaveTime, s);
  report_play_time(prefs.get_float(names::pref::kSaveTime));
}

void PlayerSpawner::report_leaderboard(float s) {
  if (auto* service = games(engine())) {
    service->report_score(leaderboard_value(s), GPGSIds::leaderboard_best_of_the_best);
  }
}

void PlayerSpawner::SaveNow() {
  savenow = true;
}

void PlayerSpawner::Save() {
  const std::string name = tt ? tt->text : std::string();
  if (savenow && !is_valid_name(name)) {
    // A blank name is no name: nothing is saved or accounted (the run ends
    // once, with the save that follows), and the field waits for a name.
    savenow = false;
    if (tt2) tt2->set_text("Please enter a valid name!!");
    if (engine::TextField* field = tt.get()) engine().ui().focus(field);
    return;
  }
  const float s = score(true);
  account_play_time(s);
  if (!savenow) {
    if (tt2) tt2->set_text("Please enter a valid name!!");
    return;
  }
  // Cleared here, so a save that stops half-way is not accounted again in
  // the next frame.
  savenow = false;
  auto* cloud = engine().service<services::cloud::CloudSdk>();
  auto* service = games(engine());
  if (cloud && service) {
    // The typed name is one key, whatever it holds; the user's key never
    // lands on an operator's node nor at the root (record_keys.h). The
    // write runs on its own; the menu does not wait for it.
    const std::string user = services::cloud::record_user_key(service->local_user_name());
    playerDbRef = cloud->default_database().root_reference();
    // A write the database refuses (the server's constraint, a name it
    // cannot store, a full queue) is one line, on every backend; the
    // continuation runs on the completing thread and only logs.
    (void)playerDbRef->child(user).child(name).set_value(s).continue_with(
        [record = services::cloud::print_safely(user + "/" + name)](
            const services::cloud::Task<void>& done) {
          if (done.is_faulted() || done.is_cancelled())
            engine::log_error("The score record " + record + " was not written: " + done.error());
        });
  }
  const std::int64_t leaderboard = leaderboard_value(s);
  engine::log_info(std::to_string(leaderboard));
  // The entry goes into the stored table behind the frame (a table may hold
  // years of runs); its rank among the entries stored before it reaches the
  // menu's confirmation once it is in.
  SavedRun& saved = leave_saved_run(s, name, SaveRank{});
  if (h) {
    saved.ranked = false;
    HighscoreSaves::in(world()).add(HighscoreEntry{s, name}, saved);
  }
  if (service) service->report_score(leaderboard, GPGSIds::leaderboard_best_of_the_best);
  store_power_up_counts();
  if (savetext) savetext->set_text("Saved Sucessfully");
  engine().scenes().load(names::scene::kMenu);
}

SavedRun& PlayerSpawner::leave_saved_run(float s, const std::string& name, const SaveRank& rank) {
  engine::World& w = world();
  // One confirmation at a time: a save that was not shown yet gives way.
  if (auto* old = w.find_component<SavedRun>(true)) w.destroy(old->object());
  engine::GameObject& carrier = w.create("SavedRun");
  auto& saved = carrier.add<SavedRun>();
  saved.score = s;
  saved.name = name;
  saved.rank = rank;
  w.mark_persistent(carrier);
  return saved;
}

void PlayerSpawner::ExitToMenu() {
  const float s = score(true);
  account_play_time(s);
  report_leaderboard(s);
  engine().scenes().load(names::scene::kMenu);
}

void PlayerSpawner::SaveTime() {
  const float s = score(true);
  auto& prefs = engine().prefs();
  prefs.add_float(names::pref::kSaveTime, s);
  prefs.add_float(names::pref::kKillEnemy, static_cast<float>(k1));
  report_play_time(prefs.get_float(names::pref::kSaveTime));
  report_leaderboard(s);
}

void PlayerSpawner::InitializeFirebase() {
  auto* cloud = engine().service<services::cloud::CloudSdk>();
  if (!cloud) return;
  services::cloud::App& app = cloud->default_app();
  if (auto* config = engine().service<GameConfig>())
    cloud->set_database_url(app, config->database_url);
  if (app.options().database_url) cloud->set_database_url(app, *app.options().database_url);
  playerDbRef = cloud->default_database().root_reference();
}

void PlayerSpawner::on_application_pause(bool /*paused*/) {
  // Resuming reports too: the handler runs on both edges.
  store_power_up_counts();
  report_play_time(engine().prefs().get_float(names::pref::kSaveTime) + score(true));
}

void PlayerSpawner::on_application_quit() {
  store_power_up_counts();
  report_play_time(engine().prefs().get_float(names::pref::kSaveTime) + score(true));
}
