#include "services/cloud/analytics.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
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
  std::lock_guard lock(mutex_);
  std::ofstream out(data_folder_ / kLogFile, std::ios::app);
  out << line.dump() << '\n';
  if (!out && !reported_write_error_) {
    reported_write_error_ = true;
    engine::log_error("cannot write the analytics log in " + data_folder_.string());
  }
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
  worker_.post([this, source] {
    std::string id;
    {
      std::lock_guard lock(mutex_);
      if (!instance_id_) instance_id_ = kept_id(data_folder_ / kInstanceIdFile, 32);
      id = *instance_id_;
    }
    source.set_result(std::move(id));
  });
  return task;
}

}  // namespace services::cloud
