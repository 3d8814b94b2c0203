#pragma once

#include <memory>
#include <string>

#include "services/cloud/database_backend.h"
#include "services/cloud/outbox.h"

namespace services::cloud {

// The backend for a PostgreSQL server's address: the libpq client on the
// desktop. The browser build has no PostgreSQL client, so there every call
// fails as an unreachable server's would and the game plays as offline.
// Its writes wait in `outbox` until the server acknowledges them.
std::shared_ptr<DatabaseBackend> make_server_backend(const std::string& url,
                                                     std::shared_ptr<Outbox> outbox);

}  // namespace services::cloud
