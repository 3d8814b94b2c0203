#include <mutex>

#include "engine/core/log.h"
#include "services/cloud/analytics.h"

namespace services::cloud {

// The browser build has no PostgreSQL client: rows for a server are dropped,
// with one line, as an unreachable server's would wait forever.
void ServerAnalytics::run() {
  engine::log_error("Analytics on " + shown_url_ +
                    ": this browser build has no PostgreSQL client; its rows are dropped");
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !rows_.empty(); });
    if (stopping_) break;
    rows_.clear();
  }
}

}  // namespace services::cloud
