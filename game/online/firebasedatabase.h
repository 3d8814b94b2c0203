#pragma once

// The menu's connection to the cloud database: it keeps the three
// notification texts up to date for DatabaseNotifications.
#include <optional>
#include <string>

#include "engine/core/behaviour.h"
#include "game/online/shared_text.h"
#include "services/cloud/database.h"
#include "services/cloud/dependency_status.h"

namespace services::cloud {
class CloudSdk;
}

class Firebasedatabase : public engine::Behaviour {
 public:
  std::optional<services::cloud::DatabaseReference> playerDbRef;  // the root reference
  SharedText sn1;          // last text read from "n1"; empty until a read succeeds
  SharedText sn2;          // last text read from "n2"
  std::string sn3, sn4;    // not used
  SharedText sn5;          // last text read from "n3"
  std::string sn6;         // written only by HandleValueChanged3
  std::string s1, s2, s3;  // not used
  services::cloud::DependencyStatus dependencyStatus =
      services::cloud::DependencyStatus::UnavailableOther;  // never changed here
  bool isFirebaseInitialized = false;                       // set once connected; not read

  void awake() override { InitializeFirebase(); }
  void update() override { poll(); }
  void fixed_update() override { poll(); }

  void InitializeFirebase();
  void Notification1();
  void Notification2();
  void Notification3();
  void HandleValueChanged(const services::cloud::ValueChangedArgs& args);
  void HandleValueChanged1(const services::cloud::ValueChangedArgs& args);
  void HandleValueChanged3(const services::cloud::ValueChangedArgs& args);

 private:
  // Notification2, Notification1, Notification3, in this order.
  void poll();
  services::cloud::CloudSdk* cloud();
  // The node under the root of `database`, kept so a poll builds no path.
  const services::cloud::DatabaseReference& node(
      std::optional<services::cloud::DatabaseReference>& kept, services::cloud::Database& database,
      std::string_view key);

  std::optional<services::cloud::DatabaseReference> n1_, n2_, n3_, check_node_;
  // Made once for the object's lifetime, at the first poll that reaches it.
  services::cloud::Subscription check_subscription_, n1_subscription_;
  bool subscribed_check_ = false, subscribed_n1_ = false;
};
