/*
 * Hands callers the libpq backend as a plain DatabaseBackend, with every limit and pause left at
 * its Options default.
 */
#include "services/cloud/postgres_database_backend.h"
#include "services/cloud/server_backend.h"

namespace services::cloud {

std::shared_ptr<DatabaseBackend> make_server_backend(const std::string& url,
                                                     std::shared_ptr<Outbox> outbox) {
  // A null `outbox` is allowed: writes then wait in memory only.
  return std::make_shared<PostgresDatabaseBackend>(url, PostgresDatabaseBackend::Options{},
                                                   std::move(outbox));
}

}  // namespace services::cloud
