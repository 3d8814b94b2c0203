/*
 * Records analytics events either as JSON lines in a local file or as rows queued for a PostgreSQL
 * server. SdkAnalytics picks the destination anew on each call from the current database URL. The
 * local side gathers lines in memory and writes them in batches on the shared work thread. The
 * server side puts each row into an outbox as well as its memory queue, and reloads undelivered
 * ones at construction for its own thread. Both sides use the one installation id kept by the
 * local side.
 */
#include "services/cloud/analytics.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/plain_file.h"
#include "services/cloud/database_url.h"
#include "services/cloud/kept_id.h"

namespace services::cloud {

namespace {

// ISO 8601 in UTC with milliseconds, e.g. "2026-05-01T12:00:00.250Z".
std::string utc_now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // Taken from the same clock reading as the seconds, so the two parts cannot straddle a second.
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // Adding 1000 and dropping the first digit keeps leading zeros: 7 becomes 1007, then "007".
  return std::string(text, length) + "." + std::to_string(1000 + millis).substr(1) + "Z";
}

}  // namespace

LocalAnalytics::LocalAnalytics(std::filesystem::path data_folder, WorkThread& worker)
    : data_folder_(std::move(data_folder)), worker_(worker) {}

// Writes lines whose job has not run yet. Posted jobs hold a raw `this`, so none may run once this
// object is gone.
LocalAnalytics::~LocalAnalytics() {
  write_pending();
}

void LocalAnalytics::append(std::string_view kind, const nlohmann::json& fields) {
  const nlohmann::json line = {{"time", utc_now()}, {"kind", kind}, {"fields", fields}};
  bool first = false;
  {
    std::lock_guard lock(pending_mutex_);
    // Only the line that finds the buffer empty posts a job: three appends before it runs make one
    // job and one write.
    first = pending_.empty();
    pending_ += line.dump() + '\n';
  }
  // One job writes every line kept until it runs.
  if (first) worker_.post([this] { write_pending(); });
}

void LocalAnalytics::write_pending() {
  // Taken before the swap and held through the write, so two callers cannot put their batches into
  // the file out of order. The inner lock covers only the swap, so append() does not wait for the
  // disk.
  std::lock_guard writing(writing_mutex_);
  std::string lines;
  {
    std::lock_guard lock(pending_mutex_);
    lines.swap(pending_);
  }
  // A refused file (a FIFO, a link) or a write the disk does not take is
  // said once by append_plain_file.
  if (!lines.empty()) (void)engine::append_plain_file(data_folder_ / kLogFile, lines);
}

void LocalAnalytics::set_collection_enabled(bool enabled) {
  append("collection_enabled", {{"enabled", enabled}});
}

void LocalAnalytics::set_user_property(std::string_view name, std::string_view value) {
  append("user_property", {{"name", name}, {"value", value}});
}

void LocalAnalytics::set_user_id(std::string_view id) {
  append("user_id", {{"id", id}});
}

Task<std::string> LocalAnalytics::get_app_instance_id() {
  TaskCompletionSource<std::string> source;
  auto task = source.task();
  // The id may have to come from a file, so it is fetched on the work thread; the copied source
  // completes the task handed back here.
  worker_.post([this, source] { source.set_result(instance_id()); });
  return task;
}

std::string LocalAnalytics::instance_id() {
  // Work thread and server side can both ask, so the lock makes the first caller fetch the id and
  // the others reuse it.
  std::lock_guard lock(mutex_);
  if (!instance_id_) instance_id_ = kept_id(data_folder_ / kInstanceIdFile, 32);
  return *instance_id_;
}

// ---- ServerAnalytics ----

namespace {

// Wall-clock time, because a row can be reloaded by a later launch, where a steady clock reading
// would mean nothing.
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

ServerAnalytics::ServerAnalytics(std::string url, std::function<std::string()> installation)
    : ServerAnalytics(std::move(url), std::move(installation), Options{}) {}

// `shown_url_` is built from `url_`, since the parameter has been moved from by then; `url_` must
// stay declared before it. The redacted form is what the outbox entries and log lines carry.
ServerAnalytics::ServerAnalytics(std::string url, std::function<std::string()> installation,
                                 Options options, std::shared_ptr<Outbox> outbox)
    : url_(std::move(url)),
      shown_url_(redact_database_url(url_)),
      installation_(std::move(installation)),
      options_(options),
      outbox_(outbox ? std::move(outbox) : std::make_shared<Outbox>("")) {
  // What an earlier launch could not deliver goes first.
  std::vector<std::string> unreadable;
  for (auto& entry : outbox_->waiting(Outbox::kAnalytics, shown_url_)) {
    const auto j = nlohmann::json::parse(entry.body, nullptr, false);
    // Entries that are not objects with all three fields are acknowledged below and never join the
    // queue.
    if (!j.is_object() || !j.contains("time_ms") || !j.contains("kind") || !j.contains("fields")) {
      unreadable.push_back(entry.key);
      continue;
    }
    // A reloaded row keeps its original time and outbox key instead of getting new ones.
    rows_.push_back({j["time_ms"].get<std::int64_t>(), j["kind"].get<std::string>(),
                     j["fields"].dump(), entry.key});
  }
  outbox_->acknowledge(unreadable);
  // Started last: the loop above fills `rows_` without the lock, which is sound only while no
  // other thread runs.
  worker_ = std::thread([this] { run(); });
}

ServerAnalytics::~ServerAnalytics() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the thread cannot miss it between checking its condition and
    // going to sleep.
    stopping_ = true;
  }
  stop_at_ =
      (std::chrono::steady_clock::now() + options_.flush_deadline).time_since_epoch().count();
  wake_.notify_all();
  worker_.join();
}

void ServerAnalytics::add(std::string_view kind, const nlohmann::json& fields) {
  bool full = false;
  {
    std::lock_guard lock(mutex_);
    if (rows_.size() >= options_.queue_limit) {
      // The exchange lets only the first refused row report; later ones are dropped silently while
      // the flag stays set. The message is logged after the lock is released.
      full = !std::exchange(reported_full_, true);
    } else {
      Row row{now_ms(), std::string(kind), fields.dump(), Outbox::new_key()};
      // Stored before the row joins the queue and under the same lock, so the thread cannot take a
      // row the outbox does not have yet. Both copies share one key.
      outbox_->put(
          {row.key,
           shown_url_,
           std::string(Outbox::kAnalytics),
           nlohmann::json{{"time_ms", row.time_ms}, {"kind", row.kind}, {"fields", fields}}.dump(
               -1, ' ', false, nlohmann::json::error_handler_t::replace),
           {},
           row.time_ms});
      rows_.push_back(std::move(row));
    }
  }
  if (full)
    engine::log_error("Analytics on " + shown_url_ +
                      ": the queue for the server is full; new rows are dropped until it drains");
  wake_.notify_one();
}

void ServerAnalytics::set_collection_enabled(bool enabled) {
  add("collection_enabled", {{"enabled", enabled}});
}

void ServerAnalytics::set_user_property(std::string_view name, std::string_view value) {
  add("user_property", {{"name", name}, {"value", value}});
}

void ServerAnalytics::set_user_id(std::string_view id) {
  add("user_id", {{"id", id}});
}

std::size_t ServerAnalytics::waiting() const {
  std::lock_guard lock(mutex_);
  // Rows being sent are added, so a batch taken off the queue still counts as waiting.
  return rows_.size() + sending_;
}

// ---- SdkAnalytics ----

SdkAnalytics::SdkAnalytics(std::filesystem::path data_folder, WorkThread& worker,
                           std::function<std::string()> database_url,
                           std::shared_ptr<Outbox> outbox)
    : data_folder_(std::move(data_folder)),
      database_url_(std::move(database_url)),
      outbox_(std::move(outbox)),
      local_(data_folder_, worker) {}

ServerAnalytics* SdkAnalytics::server() {
  // Read on each call, so a changed URL takes effect with the next event. Any location but
  // PostgreSQL returns null and the caller falls back to the local file.
  const std::string url = database_url_();
  if (resolve_database_url(url, data_folder_).kind != DatabaseLocation::Kind::PostgreSql)
    return nullptr;
  std::lock_guard lock(mutex_);
  // One instance per URL, created on first use under the lock and kept, so returning to an earlier
  // URL finds its queue again. Each holds a callback into `local_`, which must outlive them.
  auto& server = servers_[url];
  if (!server)
    server = std::make_unique<ServerAnalytics>(
        url, [this] { return local_.instance_id(); }, ServerAnalytics::Options{}, outbox_);
  return server.get();
}

void SdkAnalytics::set_collection_enabled(bool enabled) {
  if (auto* s = server())
    s->set_collection_enabled(enabled);
  else
    local_.set_collection_enabled(enabled);
}

void SdkAnalytics::set_user_property(std::string_view name, std::string_view value) {
  if (auto* s = server())
    s->set_user_property(name, value);
  else
    local_.set_user_property(name, value);
}

void SdkAnalytics::set_user_id(std::string_view id) {
  if (auto* s = server())
    s->set_user_id(id);
  else
    local_.set_user_id(id);
}

Task<std::string> SdkAnalytics::get_app_instance_id() {
  // Asked of the local side even when events go to a server; the servers get the same id through
  // their callback.
  return local_.get_app_instance_id();
}

}  // namespace services::cloud
