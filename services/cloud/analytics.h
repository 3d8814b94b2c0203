#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "services/cloud/outbox.h"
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
  // Writes what the worker had not written yet.
  ~LocalAnalytics() override;
  LocalAnalytics(const LocalAnalytics&) = delete;
  LocalAnalytics& operator=(const LocalAnalytics&) = delete;

  void set_collection_enabled(bool enabled) override;
  void set_user_property(std::string_view name, std::string_view value) override;
  void set_user_id(std::string_view id) override;
  Task<std::string> get_app_instance_id() override;
  // The same, at once (it is read from or made in the data folder).
  std::string instance_id();

 private:
  // A call's line is kept and written by the worker, behind the frame: a
  // slow disk never holds up the caller. Lines keep their order.
  void append(std::string_view kind, const nlohmann::json& fields);
  void write_pending();

  const std::filesystem::path data_folder_;
  WorkThread& worker_;
  std::mutex pending_mutex_;
  std::string pending_;       // lines not yet handed to the file
  std::mutex writing_mutex_;  // one write at a time, in order
  std::mutex mutex_;
  std::optional<std::string> instance_id_;
};

// Analytics on a PostgreSQL server: every call becomes one row of
// korvan_analytics (when, the installation's id, the kind, the fields as
// JSON; the role that wrote it is the server's own current_user). The calls
// never wait: rows go to a bounded queue (a full one drops the new row and
// says so once) that a worker thread of its own sends, reconnecting with a
// growing pause while the server cannot be reached. At destruction what is
// left gets `flush_deadline`, then one line says how many rows are lost.
class ServerAnalytics {
 public:
  struct Options {
    std::size_t queue_limit = 256;
    std::chrono::milliseconds first_retry{50};
    std::chrono::milliseconds longest_retry{5000};
    std::chrono::milliseconds statement_limit{5000};
    std::chrono::milliseconds flush_deadline{1000};
  };

  // `installation` gives this installation's id (on the worker thread).
  // Rows wait in `outbox` until the server has them (each under a key the
  // server applies once), and an earlier launch's go first; nullptr keeps
  // them in memory only.
  ServerAnalytics(std::string url, std::function<std::string()> installation);
  ServerAnalytics(std::string url, std::function<std::string()> installation, Options options,
                  std::shared_ptr<Outbox> outbox = nullptr);
  ~ServerAnalytics();
  ServerAnalytics(const ServerAnalytics&) = delete;
  ServerAnalytics& operator=(const ServerAnalytics&) = delete;

  void set_collection_enabled(bool enabled);
  void set_user_property(std::string_view name, std::string_view value);
  void set_user_id(std::string_view id);

  // Rows that wait for the server.
  std::size_t waiting() const;

 private:
  struct Row {
    std::int64_t time_ms = 0;
    std::string kind;
    std::string fields;  // JSON text
    std::string key;     // its outbox key
  };
  void add(std::string_view kind, const nlohmann::json& fields);
  void run();

  const std::string url_;
  const std::string shown_url_;
  const std::function<std::string()> installation_;
  const Options options_;
  const std::shared_ptr<Outbox> outbox_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Row> rows_;
  std::size_t sending_ = 0;
  bool stopping_ = false;
  bool reported_full_ = false;
  std::atomic<std::chrono::steady_clock::rep> stop_at_{INT64_MAX};
  std::thread worker_;
};

// The SDK's analytics: each call goes where the app's database address
// points at that moment, a table on the server (ServerAnalytics, one per
// address) or the JSONL file beside the embedded database (LocalAnalytics).
// The instance id is the installation's (LocalAnalytics) in both cases.
class SdkAnalytics final : public Analytics {
 public:
  SdkAnalytics(std::filesystem::path data_folder, WorkThread& worker,
               std::function<std::string()> database_url, std::shared_ptr<Outbox> outbox = nullptr);

  void set_collection_enabled(bool enabled) override;
  void set_user_property(std::string_view name, std::string_view value) override;
  void set_user_id(std::string_view id) override;
  Task<std::string> get_app_instance_id() override;

 private:
  // The server's sink when the address is a server's, else nullptr.
  ServerAnalytics* server();

  const std::filesystem::path data_folder_;
  const std::function<std::string()> database_url_;
  const std::shared_ptr<Outbox> outbox_;
  LocalAnalytics local_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<ServerAnalytics>> servers_;
};

}  // namespace services::cloud
