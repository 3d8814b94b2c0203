/*
 * Stands in where there is no server client: the factory ignores its arguments and returns null,
 * so no service can be the server's.
 */
#include "services/games/server_games_service.h"

namespace services::games {

std::unique_ptr<GamesService> make_server_games_service(const std::string&, GamesConfig,
                                                        engine::MainThreadQueue&,
                                                        std::shared_ptr<cloud::Outbox>) {
  return nullptr;
}

bool is_server_games_service(const GamesService*) {
  return false;
}

}  // namespace services::games
