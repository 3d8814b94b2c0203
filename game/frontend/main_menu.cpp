/*
 * Runs the menu's background and its outgoing links. On awake it counts the visit, decides whether
 * the rating prompt replaces the menu, and starts a chain of routines that keeps creating blobs.
 * Each frame draws a new number, which the chain reads when it next picks a template. The answers
 * to the prompt go to the preferences, where the next awake finds them.
 */
#include "game/frontend/main_menu.h"

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "game/core/names.h"
#include "game/frontend/gpgs_ids.h"
#include "game/frontend/menu_links.h"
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
    // The rated mark stays, so a player who chose to rate is still not asked.
    engine().prefs().delete_key(pref::kRateCount);
    engine().prefs().delete_key(pref::kRateAgainAt);
  }
  SpawnDecider = engine().random().range_int(0, 10);
}

void MainMenu::show_prompt() {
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

void MainMenu::open(const std::string& url) {
  if (auto* app = engine().application()) app->open_url(url);
}

void MainMenu::Privacypolicy() {
  open(menu_links(engine()).privacy_policy);
}

void MainMenu::EnginePolicy() {
  open(menu_links(engine()).engine_policy);
}

void MainMenu::QUIMBEL() {
  open(menu_links(engine()).share.target);
}

void MainMenu::FB() {
  open(share_links::feed_link(menu_links(engine()).share));
  report_share();
}

void MainMenu::Twitter() {
  open(share_links::menu_tweet_link(menu_links(engine()).share));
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
  open(menu_links(engine()).rate_page);
  // A non-zero value makes later awakes skip both the counting and the prompt.
  engine().prefs().set_int(pref::kRated, 10);
}

void MainMenu::RateLater() {
  close_prompt();
  engine::Preferences& p = engine().prefs();
  // From the second time on the lower bound is 10 or more: the draw then
  // returns the lower bound (Random::range_int), at or below the count.
  p.set_int(pref::kRateAgainAt, engine().random().range_int(p.get_int(pref::kRateCount) + 3, 10));
}
