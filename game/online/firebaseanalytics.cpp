/*
 * Sets up analytics and push messaging on the cloud SDK, each from its behaviour's awake.
 * Analytics waits for the dependency check and continues on the main thread, where it may write to
 * the behaviour. Messaging registers its handlers straight away, and its own check only leads to
 * creating the default app or logging an error. Without the SDK service both leave everything as
 * it was.
 */
#include "game/online/firebaseanalytics.h"

#include "engine/core/log.h"
#include "engine/runtime/engine.h"
#include "services/cloud/cloud_sdk.h"

using services::cloud::DependencyStatus;
using services::cloud::Task;

void Firebaseanalytics::awake() {
  auto* cloud = engine().service<services::cloud::CloudSdk>();
  if (!cloud) return;
  // The check can end after this behaviour is gone, so the continuation holds a Ref and tests it
  // instead of capturing `this`.
  engine::Ref<Firebaseanalytics> self(this);
  (void)cloud->check_and_fix_dependencies().continue_with_main_thread(
      engine().main_thread(), [self](const Task<DependencyStatus>& check) {
        if (!self) return;
        // Only a completed task has a result to read; a failed or cancelled check is recorded as
        // UnavailableOther and ends in the error branch below.
        self->dependencyStatus =
            check.is_completed() ? check.result() : DependencyStatus::UnavailableOther;
        if (self->dependencyStatus == DependencyStatus::Available) {
          self->InitializeFirebase();
        } else {
          engine::log_error("Could not resolve all Firebase dependencies: " +
                            std::string(dependency_status_name(self->dependencyStatus)));
        }
      });
}

void Firebaseanalytics::InitializeFirebase() {
  auto* cloud = engine().service<services::cloud::CloudSdk>();
  if (!cloud) return;
  services::cloud::Analytics& analytics = cloud->analytics();
  engine::log_info("Enabling data collection.");
  analytics.set_collection_enabled(true);
  engine::log_info("Set user properties.");
  analytics.set_user_property(services::cloud::Analytics::kUserPropertySignUpMethod, "Google");
  // Every installation reports this same id.
  analytics.set_user_id("uber_user_510");
  // Raised last, after the analytics calls; it stays false when the early return finds no SDK.
  firebaseInitialized = true;
}

Task<std::string> Firebaseanalytics::DisplayAnalyticsInstanceId() {
  auto* cloud = engine().service<services::cloud::CloudSdk>();
  if (!cloud) {
    // Builds a task that has already failed, so a caller handles a missing SDK in the same way as
    // a failed fetch.
    services::cloud::TaskCompletionSource<std::string> none;
    none.set_error("the cloud SDK is not available");
    return none.task();
  }
  return cloud->analytics().get_app_instance_id().continue_with_main_thread(
      engine().main_thread(), [](const Task<std::string>& request) {
        if (request.is_cancelled())
          engine::log_info("App instance ID fetch was canceled.");
        else if (request.is_faulted())
          engine::log_info("Encounted an error fetching app instance ID " + request.error());
        else if (request.is_completed())
          engine::log_info("App instance ID: " + request.result());
        // Hands the finished request on, so whoever waits on the returned task still sees its
        // result, error or cancellation, after the outcome was logged.
        return request;
      });
}

void Firebasecloudmessaging::awake() {
  auto* cloud = engine().service<services::cloud::CloudSdk>();
  if (!cloud) return;
  // The continuation runs on the thread that ends the check and touches only
  // the SDK and the log.
  (void)cloud->check_and_fix_dependencies().continue_with([cloud](
                                                              const Task<DependencyStatus>& check) {
    const auto status = check.is_completed() ? check.result() : DependencyStatus::UnavailableOther;
    if (status == DependencyStatus::Available)
      (void)cloud->default_app();
    else
      engine::log_error("Could not resolve all Firebase dependencies: " +
                        std::string(dependency_status_name(status)));
  });
  // Without waiting for the check.
  engine::Ref<Firebasecloudmessaging> self(this);
  services::cloud::Messaging& messaging = cloud->messaging();
  // Both handlers may be called long after awake, so they test a Ref and ignore a token or message
  // that arrives once the behaviour is gone.
  messaging.on_token_received([self](const std::string& token) {
    if (self) self->OnTokenReceived(token);
  });
  messaging.on_message_received([self](const services::cloud::Message& message) {
    if (self) self->OnMessageReceived(message.from);
  });
}

void Firebasecloudmessaging::OnTokenReceived(const std::string& token) {
  engine::log_info("Received Registration Token: " + token);
}

void Firebasecloudmessaging::OnMessageReceived(const std::string& from) {
  engine::log_info("Received a new message from: " + from);
}
