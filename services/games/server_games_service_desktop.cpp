/*
 * Builds the games service as a PostgresGamesService with default options, handing over the
 * caller's config and outbox share, and recognises such a service later by its runtime type.
 */
#include "services/games/postgres_games_service.h"
#include "services/games/server_games_service.h"

namespace services::games {

std::unique_ptr<GamesService> make_server_games_service(const std::string& url, GamesConfig config,
                                                        engine::MainThreadQueue& main_thread,
                                                        std::shared_ptr<cloud::Outbox> outbox) {
  return std::make_unique<PostgresGamesService>(url, std::move(config), main_thread,
                                                PostgresGamesService::Options{}, std::move(outbox));
}

bool is_server_games_service(const GamesService* service) {
  // The cast also gives null for a null pointer, so a caller without a service gets false.
  return dynamic_cast<const PostgresGamesService*>(service) != nullptr;
}

}  // namespace services::games
