#include "services/cloud/analytics.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/log.h"
#include "services/cloud/database_url.h"
#include "services/cloud/kept_id.h"

namespace services::cloud {

namespace {

// ISO 8601 in UTC with milliseconds, e.g. "2026-05-01T12:00:00.250Z".
std::string utc_now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return std::string(text, length) + "." + std::to_string(1000 + millis).substr(1) + "Z";
}

}  // namespace

LocalAnalytics::LocalAnalytics(std::filesystem::path data_folder, WorkThread& worker)
    : data_folder_(std::move(data_folder)), worker_(worker) {}

void LocalAnalytics::append(std::string_view kind, const nlohmann::json& fields) {
  const nlohmann::json line = {{"time", utc_now()}, {"kind", kind}, {"fields", fields}};
  bool first_failure = false;
  {
    std::lock_guard lock(mutex_);
    std::ofstream out(data_folder_ / kLogFile, std::ios::app);
    out << line.dump() << '\n';
    if (!out) first_failure = !std::exchange(reported_write_error_, true);
  }
  // Logged outside the lock: a log sink may take locks of its own.
  if (first_failure)
    engine::log_error("cannot write the analytics log in " + data_folder_.string());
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
  worker_.post([this, source] { source.set_result(instance_id()); });
  return task;
}

std::string LocalAnalytics::instance_id() {
  std::lock_guard lock(mutex_);
  if (!instance_id_) instance_id_ = kept_id(data_folder_ / kInstanceIdFile, 32);
  return *instance_id_;
}

// ---- ServerAnalytics ----

namespace {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

ServerAnalytics::ServerAnalytics(std::string url, std::function<std::string()> installation)
    : ServerAnalytics(std::move(url), std::move(installation), Options{}) {}

ServerAnalytics::ServerAnalytics(std::string url, std::function<std::string()> installation,
                                 Options options)
    : url_(std::move(url)),
      shown_url_(redact_database_url(url_)),
      installation_(std::move(installation)),
      options_(options) {
  worker_ = std::thread([this] { run(); });
}

ServerAnalytics::~ServerAnalytics() {
  {
    std::lock_guard lock(mutex_);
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
      full = !std::exchange(reported_full_, true);
    } else {
      rows_.push_back({now_ms(), std::string(kind), fields.dump()});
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
  return rows_.size() + sending_;
}

SdkAnalytics::SdkAnalytics(std::filesystem::path data_folder, WorkThread& worker,
                           std::function<std::string()> database_url)
    : data_folder_(std::move(data_folder)),
      database_url_(std::move(database_url)),
      local_(data_folder_, worker) {}

ServerAnalytics* SdkAnalytics::server() {
  const std::string url = database_url_();
  if (resolve_database_url(url, data_folder_).kind != DatabaseLocation::Kind::PostgreSql)
    return nullptr;
  std::lock_guard lock(mutex_);
  auto& server = servers_[url];
  if (!server)
    server = std::make_unique<ServerAnalytics>(url, [this] { return local_.instance_id(); });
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
  return local_.get_app_instance_id();
}

}  // namespace services::cloud
