// Sharing the run: the feed-dialog link and the run's tweet, each followed by
// the sharing achievement's report (nothing comes of its result).
#include <string>

#include "engine/platform/application.h"
#include "engine/runtime/engine.h"
#include "game/core/player_spawner.h"
#include "game/frontend/game_links.h"
#include "game/frontend/gpgs_ids.h"
#include "services/games/games_service.h"

namespace {

const share_links::LinkConfig& share_config(engine::Engine& e) {
  return game_links::in_use(e).share;
}

void open_and_report(engine::Engine& e, const std::string& url) {
  if (engine::Application* app = e.application()) app->open_url(url);
  if (auto* games = e.service<services::games::GamesService>())
    games->report_progress(GPGSIds::achievement_sharing_is_caring, 100.0, [](bool) {});
}

}  // namespace

void PlayerSpawner::FB() {
  open_and_report(engine(), share_links::feed_link(share_config(engine())));
}

void PlayerSpawner::Twitter() {
  open_and_report(engine(), share_links::run_tweet_link(share_config(engine()), score(false)));
}
