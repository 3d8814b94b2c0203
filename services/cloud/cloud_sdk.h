#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/core/main_thread.h"
#include "services/cloud/analytics.h"
#include "services/cloud/database.h"
#include "services/cloud/dependency_status.h"
#include "services/cloud/messaging.h"
#include "services/cloud/outbox.h"
#include "services/cloud/task.h"
#include "services/cloud/work_thread.h"

namespace services::cloud {

struct AppOptions {
  // The database address the app was configured with, if any (see
  // resolve_database_url for the forms it takes).
  std::optional<std::string> database_url;
};

// The SDK's app object: its options and the database address in force.
class App {
 public:
  const AppOptions& options() const { return options_; }
  AppOptions& options() { return options_; }
  const std::string& database_url() const { return database_url_; }

 private:
  friend class CloudSdk;
  explicit App(AppOptions options) : options_(std::move(options)) {}
  AppOptions options_;
  std::string database_url_;
};

struct CloudSdkOptions {
  AppOptions app;
  // What check_and_fix_dependencies() reports. On the desktop everything
  // the SDK needs is built in, so this is Available unless a test asks for
  // another status.
  DependencyStatus dependency_status = DependencyStatus::Available;
  // Where a server database's writes wait until the server has them (shared
  // with the games service); none: in memory only.
  std::shared_ptr<Outbox> outbox;
};

// The cloud SDK the application holds (one per application, passed down; not
// a global). Everything it hands out lives as long as it does. Completions
// that the SDK queues to the main thread go to `main_thread`.
class CloudSdk {
 public:
  CloudSdk(std::filesystem::path data_folder, engine::MainThreadQueue& main_thread,
           CloudSdkOptions options = {});
  ~CloudSdk();
  CloudSdk(const CloudSdk&) = delete;
  CloudSdk& operator=(const CloudSdk&) = delete;

  // Finishes on an SDK thread.
  Task<DependencyStatus> check_and_fix_dependencies();

  // Created on first call; safe from any thread.
  App& default_app();
  void set_database_url(App& app, std::string url);

  // The database at the default app's address. Changing the address later
  // gives another database; references to the old one stay valid.
  Database& default_database();
  DatabaseReference root_reference() { return default_database().root_reference(); }

  Analytics& analytics();
  Messaging& messaging();

  engine::MainThreadQueue& main_thread() { return main_thread_; }
  const std::filesystem::path& data_folder() const { return data_folder_; }

 private:
  // `failure` gets the line to log when the address cannot be served; the
  // caller logs it once its lock is released.
  std::shared_ptr<DatabaseBackend> make_backend(const std::string& url, std::string& failure);

  const std::filesystem::path data_folder_;
  engine::MainThreadQueue& main_thread_;
  const CloudSdkOptions options_;

  std::mutex mutex_;
  // Destroyed bottom-up: the worker stops first (its jobs reach into
  // analytics), then the users of the databases, then the databases.
  std::unique_ptr<App> app_;
  std::map<std::string, std::unique_ptr<Database>> databases_;
  std::unique_ptr<SdkAnalytics> analytics_;
  std::unique_ptr<LocalMessaging> messaging_;
  WorkThread worker_;
};

}  // namespace services::cloud
