#include <mutex>

#include "engine/core/log.h"
#include "services/cloud/analytics.h"

namespace services::cloud {

// The browser build has no PostgreSQL client: rows for a server stay in the
// outbox they were put in, as an unreachable server's do, with one line.
void ServerAnalytics::run() {
  engine::log_error("Analytics on " + shown_url_ +
                    ": this browser build has no PostgreSQL client; rows wait in the outbox");
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !rows_.empty(); });
    if (stopping_) break;
    rows_.clear();
  }
}

}  // namespace services::cloud
