/*
 * Supplies make_server_backend without any connection: both arguments are ignored, so this backend
 * never puts a write in the outbox.
 */
#include "services/cloud/failing_database_backend.h"
#include "services/cloud/server_backend.h"

namespace services::cloud {

std::shared_ptr<DatabaseBackend> make_server_backend(const std::string&, std::shared_ptr<Outbox>) {
  return std::make_shared<FailingDatabaseBackend>(
      "this browser build has no PostgreSQL client; the cloud database is offline");
}

}  // namespace services::cloud
