#include "services/cloud/cloud_sdk.h"

#include "engine/core/log.h"
#include "services/cloud/database_url.h"
#include "services/cloud/failing_database_backend.h"
#include "services/cloud/server_backend.h"
#include "services/cloud/sqlite_database_backend.h"

namespace services::cloud {

CloudSdk::CloudSdk(std::filesystem::path data_folder, engine::MainThreadQueue& main_thread,
                   CloudSdkOptions options)
    : data_folder_(std::move(data_folder)),
      main_thread_(main_thread),
      options_(std::move(options)) {}

CloudSdk::~CloudSdk() = default;

Task<DependencyStatus> CloudSdk::check_and_fix_dependencies() {
  TaskCompletionSource<DependencyStatus> source;
  auto task = source.task();
  worker_.post([source, status = options_.dependency_status] { source.set_result(status); });
  return task;
}

App& CloudSdk::default_app() {
  std::lock_guard lock(mutex_);
  if (!app_) app_.reset(new App(options_.app));
  return *app_;
}

void CloudSdk::set_database_url(App& app, std::string url) {
  std::lock_guard lock(mutex_);
  app.database_url_ = std::move(url);
}

std::shared_ptr<DatabaseBackend> CloudSdk::make_backend(const std::string& url,
                                                        std::string& failure) {
  const auto location = resolve_database_url(url, data_folder_);
  switch (location.kind) {
    case DatabaseLocation::Kind::Embedded:
      return std::make_shared<SqliteDatabaseBackend>(location.file);
    case DatabaseLocation::Kind::PostgreSql:
      // The backend shows the address only with its passwords hidden.
      return make_server_backend(url, options_.outbox);
    case DatabaseLocation::Kind::Unsupported: {
      const std::string error = "unsupported database address scheme \"" + location.scheme + "\"";
      failure = error;
      return std::make_shared<FailingDatabaseBackend>(error);
    }
  }
  return nullptr;
}

Database& CloudSdk::default_database() {
  App& app = default_app();
  std::string failure;
  Database* found = nullptr;
  {
    std::lock_guard lock(mutex_);
    // A new address gets an empty entry here. If building the backend throws, the entry stays null
    // and the next call tries again.
    auto& database = databases_[app.database_url_];
    if (!database)
      database = std::make_unique<Database>(make_backend(app.database_url_, failure), main_thread_);
    found = database.get();
  }
  // Logged outside the lock: the log's sink takes locks of its own.
  if (!failure.empty()) engine::log_error(failure);
  return *found;
}

Analytics& CloudSdk::analytics() {
  std::lock_guard lock(mutex_);
  // Where the rows go follows the default app's database address.
  if (!analytics_)
    analytics_ = std::make_unique<SdkAnalytics>(
        data_folder_, worker_,
        [this] {
          std::lock_guard inner(mutex_);
          if (!app_) return options_.app.database_url.value_or("");
          if (!app_->database_url_.empty()) return app_->database_url_;
          return app_->options_.database_url.value_or("");
        },
        options_.outbox);
  return *analytics_;
}

Messaging& CloudSdk::messaging() {
  Database& database = default_database();
  std::lock_guard lock(mutex_);
  if (!messaging_)
    messaging_ = std::make_unique<LocalMessaging>(data_folder_, database, main_thread_, worker_);
  return *messaging_;
}

}  // namespace services::cloud
