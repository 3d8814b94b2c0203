#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "services/cloud/task.h"
#include "services/cloud/work_thread.h"

namespace services::cloud {

// The user property that says how the player signed up.
inline constexpr std::string_view kUserPropertySignUpMethod = "sign_up_method";

class Analytics {
 public:
  static constexpr std::string_view kUserPropertySignUpMethod = cloud::kUserPropertySignUpMethod;

  virtual ~Analytics() = default;
  virtual void set_collection_enabled(bool enabled) = 0;
  virtual void set_user_property(std::string_view name, std::string_view value) = 0;
  virtual void set_user_id(std::string_view id) = 0;
  // Finishes on an SDK thread with this installation's id.
  virtual Task<std::string> get_app_instance_id() = 0;
};

// Analytics kept on this machine: every call becomes one JSON line
// {"time": ..., "kind": ..., "fields": {...}} appended to analytics.jsonl in
// the data folder; the instance id is made once and kept beside it.
class LocalAnalytics final : public Analytics {
 public:
  static constexpr const char* kLogFile = "analytics.jsonl";
  static constexpr const char* kInstanceIdFile = "analytics_instance_id";

  LocalAnalytics(std::filesystem::path data_folder, WorkThread& worker);

  void set_collection_enabled(bool enabled) override;
  void set_user_property(std::string_view name, std::string_view value) override;
  void set_user_id(std::string_view id) override;
  Task<std::string> get_app_instance_id() override;

 private:
  void append(std::string_view kind, const nlohmann::json& fields);

  const std::filesystem::path data_folder_;
  WorkThread& worker_;
  std::mutex mutex_;
  bool reported_write_error_ = false;
  std::optional<std::string> instance_id_;
};

}  // namespace services::cloud
