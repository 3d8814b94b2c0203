/*
 * Moves the player between scenes and animates the waiting. The splash starts a delayed load of
 * the menu, the menu's manager stops game time, signs in and loads the game scene in the
 * background, and the loading label cycles its dots. The timed steps wait in real time, so they
 * run on while the time scale is 0.
 */
#include "game/frontend/scene_flow.h"

#include <algorithm>

#include "engine/core/scene_manager.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "services/games/games_service.h"

namespace {
constexpr std::string_view kThreeDots = ". . .";
}

void tamsu::update() {
  start_routine(waitforscene());
}

engine::Routine tamsu::waitforscene() {
  // Routines started on later frames end just after the first, so each checks for a pending load
  // before asking for another.
  co_await engine::wait_real_seconds(3.5f);
  // Loading the menu ends the splash and, with it, every other waitforscene.
  if (!engine().scenes().load_pending()) engine().scenes().load(names::scene::kMenu);
}

void GameManager::awake() {
  engine().clock().set_time_scale(0.0f);
  if (auto* games = engine().service<services::games::GamesService>()) {
    games->activate(services::games::ClientConfig{});
    games->authenticate([](bool) {});
  }
}

void GameManager::update() {
  engine().clock().set_time_scale(0.0f);
  // Development key: E held deletes every stored preference, every frame.
  if (engine().input().dev_held(engine::Key::E)) engine().prefs().delete_all();
}

void GameManager::Play() {
  if (LoadScreen) LoadScreen->set_active(true);
  if (mainmenu) mainmenu->set_active(false);
  if (canvasmenu) canvasmenu->set_active(false);
  start_routine(LoadAsynchronously());
}

engine::Routine GameManager::LoadAsynchronously() {
  engine().clock().set_time_scale(1.0f);
  load_ = engine().scenes().load_async(names::scene::kGame);
  while (!load_->done) {
    // A load progress of 0.9 already counts as full: 0.45 gives 0.5, and the clamp holds anything
    // higher at 1.
    progress = std::clamp(load_->progress / 0.9f, 0.0f, 1.0f);
    co_await engine::next_frame();
  }
}

void GameManager::RESET() {
  engine().prefs().delete_key(names::pref::kHighscoreTable);
}

void GameManager::Back() {
  if (HighScore) HighScore->set_active(false);
  if (canvas) canvas->set_active(true);
}

void GameManager::Exit() {
  start_routine(waittoexit());
}

engine::Routine GameManager::waittoexit() {
  co_await engine::wait_real_seconds(1.5f);
  if (auto* app = engine().application()) app->quit();
}

void GameManager::Achievement() {
  if (auto* games = engine().service<services::games::GamesService>())
    games->show_achievements_ui();
}

void GameManager::Leaderboard() {
  if (auto* games = engine().service<services::games::GamesService>()) games->show_leaderboard_ui();
}

void Loading::awake() {
  start_routine(load());
}

void Loading::update() {
  // While three dots show, each frame starts one more routine. If the dots appear at 2.0 s, the
  // first of these clears them at 2.5 s and the rest repeat its texts slightly later; at 4.0 s the
  // dots return and the next batch starts.
  if (t && t->text == kThreeDots) start_routine(load());
}

engine::Routine Loading::load() {
  co_await engine::wait_real_seconds(0.5f);
  if (t) t->set_text("");
  co_await engine::wait_real_seconds(0.5f);
  if (t) t->set_text(".");
  co_await engine::wait_real_seconds(0.5f);
  if (t) t->set_text(". .");
  co_await engine::wait_real_seconds(0.5f);
  if (t) t->set_text(kThreeDots);
}
