#pragma once

#include <memory>
#include <string>

#include "engine/core/main_thread.h"
#include "services/cloud/outbox.h"
#include "services/games/games_config.h"
#include "services/games/games_service.h"

namespace services::games {

// The games service on a PostgreSQL server at `url`: the libpq client on the
// desktop. The browser build has none and returns nullptr, and the game keeps
// its games store locally, as it does offline.
// Its reports wait in `outbox` until the server acknowledges them.
std::unique_ptr<GamesService> make_server_games_service(const std::string& url, GamesConfig config,
                                                        engine::MainThreadQueue& main_thread,
                                                        std::shared_ptr<cloud::Outbox> outbox);

// Whether `service` is the server's (whose writes go behind play, bounded by
// the service itself).
bool is_server_games_service(const GamesService* service);

}  // namespace services::games
