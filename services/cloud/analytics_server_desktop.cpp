#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "services/cloud/analytics.h"
#include "services/cloud/outbox.h"
#include "services/cloud/pg_session.h"

// The sending of the server's analytics, through the PostgreSQL client (the
// browser build has none: analytics_server_web.cpp).
namespace services::cloud {

void ServerAnalytics::run() {
  std::unique_ptr<pg::Session> session;
  std::string reason;
  std::string installation;
  bool failing = false;
  auto pause = options_.first_retry;
  auto retry_at = std::chrono::steady_clock::now();
  const auto connect = [&] {
    std::string error;
    session = pg::Session::open(url_, error);
    bool lost = false;
    if (session && pg::migrate_games_schema(*session, error, lost)) {
      session->set_statement_limit(options_.statement_limit);
      session->watch_stop(&stop_at_);
      pause = options_.first_retry;
      if (failing) {
        failing = false;
        engine::log_info("Analytics on " + shown_url_ + " answers again");
      }
      return true;
    }
    session.reset();
    reason = error;
    if (!failing) {
      failing = true;
      engine::log_error("Analytics on " + shown_url_ + ": cannot reach the server: " + error +
                        "; rows wait and are sent when it answers again");
    }
    retry_at = std::chrono::steady_clock::now() + pause;
    pause = std::min(pause * 2, options_.longest_retry);
    return false;
  };
  // Sends the rows at the front; false when the connection went.
  const auto send = [&](const std::vector<Row>& batch) {
    if (installation.empty()) installation = installation_();
    if (!session->exec("BEGIN").ok()) return false;
    for (const auto& row : batch) {
      // Once per key: a row sent again after a lost answer is not doubled.
      auto done = session->exec(
          "INSERT INTO korvan_analytics (reported_at, installation, kind, fields, report_key)"
          " VALUES (to_timestamp($1::bigint / 1000.0), $2, $3, $4::jsonb, $5)"
          " ON CONFLICT DO NOTHING",
          {std::to_string(row.time_ms), installation, row.kind, row.fields, row.key});
      if (!done.ok()) {
        reason = done.error;
        if (done.lost || session->broken()) return false;
        // Refused (no right to write, say): dropped, with one line.
        session->exec("ROLLBACK");
        engine::log_error("Analytics on " + shown_url_ + ": the server refused " +
                          std::to_string(batch.size()) + " rows, which are dropped: " + done.error);
        return true;
      }
    }
    auto commit = session->exec("COMMIT");
    reason = commit.error;
    return commit.ok() || !(commit.lost || session->broken());
  };
  while (true) {
    std::vector<Row> batch;
    {
      std::unique_lock lock(mutex_);
      if (session)
        wake_.wait(lock, [&] { return stopping_ || !rows_.empty(); });
      else
        wake_.wait_until(lock, retry_at, [&] { return stopping_; });
      if (stopping_) break;
      if (session)
        while (!rows_.empty() && batch.size() < 64) {
          batch.push_back(std::move(rows_.front()));
          rows_.pop_front();
        }
      sending_ = batch.size();
    }
    if (!session) {
      if (std::chrono::steady_clock::now() >= retry_at) connect();
      continue;
    }
    const bool sent = send(batch);
    if (sent) {
      std::vector<std::string> keys;
      keys.reserve(batch.size());
      for (const auto& row : batch) keys.push_back(row.key);
      outbox_->acknowledge(keys);
    }
    {
      std::lock_guard lock(mutex_);
      sending_ = 0;
      if (!sent) {
        for (auto it = batch.rbegin(); it != batch.rend(); ++it) rows_.push_front(std::move(*it));
      } else {
        reported_full_ = false;
      }
    }
    if (!sent) {
      session.reset();
      retry_at = std::chrono::steady_clock::now();
      if (!failing) {
        failing = true;
        engine::log_error("Analytics on " + shown_url_ + ": lost the server: " + reason +
                          "; rows wait and are sent when it answers again");
      }
    }
  }
  std::vector<Row> left;
  {
    std::lock_guard lock(mutex_);
    left.assign(std::make_move_iterator(rows_.begin()), std::make_move_iterator(rows_.end()));
    rows_.clear();
  }
  if (left.empty()) return;
  if (!session && !failing) connect();
  if (session && send(left)) {
    std::vector<std::string> keys;
    keys.reserve(left.size());
    for (const auto& row : left) keys.push_back(row.key);
    outbox_->acknowledge(keys);
    return;
  }
  const std::string why = reason.empty() ? "no answer in time" : reason;
  if (outbox_->file().empty())
    engine::log_error("Analytics on " + shown_url_ + ": " + std::to_string(left.size()) +
                      " rows could not be stored before closing and are lost (" + why + ")");
  else
    engine::log_info("Analytics on " + shown_url_ + ": " + std::to_string(left.size()) +
                     " rows wait in the outbox and will be sent when the server answers (" + why +
                     ")");
}

}  // namespace services::cloud
