#pragma once

// Switches the cloud SDK's analytics on once its dependencies check out.
#include <string>

#include "engine/core/behaviour.h"
#include "services/cloud/dependency_status.h"
#include "services/cloud/task.h"

class Firebaseanalytics : public engine::Behaviour {
 public:
  services::cloud::DependencyStatus dependencyStatus =
      services::cloud::DependencyStatus::UnavailableOther;  // the check's result, once known
  bool firebaseInitialized = false;                         // set once analytics is set up

  void awake() override;

  void InitializeFirebase();
  // Logs the app instance id (or why there is none); the task ends with it.
  services::cloud::Task<std::string> DisplayAnalyticsInstanceId();
};

// Push messaging: logs the registration token and every message's sender.
class Firebasecloudmessaging : public engine::Behaviour {
 public:
  void awake() override;

  void OnTokenReceived(const std::string& token);
  void OnMessageReceived(const std::string& from);
};
