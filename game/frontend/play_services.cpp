/*
 * Sends fixed reports to the games service: full progress on one achievement, five steps on
 * another and a score of 100. Without a service the calls do nothing, and the results are dropped.
 */
#include "game/frontend/play_services.h"

#include "engine/runtime/engine.h"
#include "game/frontend/gpgs_ids.h"
#include "services/games/games_service.h"

namespace {
void ignore(bool) {}
}  // namespace

void PlayServices::UnlockAchievement() {
  if (auto* games = engine().service<services::games::GamesService>())
    games->report_progress(GPGSIds::achievement_noob, 100.0, ignore);
}

void PlayServices::IncrementAcievement() {
  if (auto* games = engine().service<services::games::GamesService>())
    games->increment(GPGSIds::achievement_amateur, 5, ignore);
}

void PlayServices::SaveLeaderboard() {
  if (auto* games = engine().service<services::games::GamesService>())
    games->report_score(100, GPGSIds::leaderboard_best_of_the_best, ignore);
}
