/*
 * Keeps the notification texts current by polling their database nodes in each frame and physics
 * step. A poll only starts the reads; their completions store into SharedText copies, possibly on
 * another thread, and so need nothing from this behaviour. Notification2 has to come first in a
 * poll, because it sets the root reference without which Notification1 returns early.
 */
#include "game/online/firebasedatabase.h"

#include "engine/runtime/engine.h"
#include "game/core/game_config.h"
#include "services/cloud/cloud_sdk.h"
#include "services/cloud/record_keys.h"

namespace {

using services::cloud::DataSnapshot;
using services::cloud::Task;

// The read completion of one node: runs on the thread that ends the read.
// A failed read or a missing node leaves the text as it was, silently.
void read_into(const Task<DataSnapshot>& read, const SharedText& field) {
  // `field` is captured by value: the copy shares the text's cell and keeps it alive until the
  // read ends.
  read.continue_with([field](const Task<DataSnapshot>& done) {
    if (done.is_faulted() || !done.is_completed()) return;
    const auto& value = done.result().value();
    if (value) field.store(value->to_text());
  });
}

}  // namespace

services::cloud::CloudSdk* Firebasedatabase::cloud() {
  return engine().service<services::cloud::CloudSdk>();
}

void Firebasedatabase::InitializeFirebase() {
  auto* sdk = cloud();
  if (!sdk) return;
  services::cloud::App& app = sdk->default_app();
  // The order decides which address wins: the configured one is set first, then the app's own
  // option replaces it if there is one.
  if (auto* config = engine().service<GameConfig>())
    sdk->set_database_url(app, config->database_url);
  if (app.options().database_url) sdk->set_database_url(app, *app.options().database_url);
  playerDbRef = sdk->default_database().root_reference();
  isFirebaseInitialized = true;
}

const services::cloud::DatabaseReference& Firebasedatabase::node(
    std::optional<services::cloud::DatabaseReference>& kept, services::cloud::Database& database,
    std::string_view key) {
  // A kept reference is rebuilt when it belongs to a different database object, so a poll never
  // reads through a reference to the previous one.
  if (!kept || &kept->database() != &database) kept = database.root_reference().child(key);
  return *kept;
}

void Firebasedatabase::poll() {
  Notification2();
  Notification1();
  Notification3();
}

void Firebasedatabase::Notification2() {
  auto* sdk = cloud();
  if (!sdk) return;
  playerDbRef = sdk->default_database().root_reference();
  services::cloud::Database& database = playerDbRef->database();
  read_into(node(n2_, database, services::cloud::kNotification2Node).get_value(), sn2);
  if (!subscribed_check_) {
    subscribed_check_ = true;
    check_subscription_ =
        node(check_node_, database, services::cloud::kCheckNode)
            .subscribe_value_changed([this](const auto& args) { HandleValueChanged(args); });
  }
}

void Firebasedatabase::Notification1() {
  // Empty until InitializeFirebase or Notification2 has found the SDK.
  // DatabaseNotifications::Refresh also calls this method, outside the poll's order, so the test
  // is needed here.
  if (!playerDbRef) return;
  services::cloud::Database& database = playerDbRef->database();
  const auto& n1 = node(n1_, database, services::cloud::kNotification1Node);
  read_into(n1.get_value(), sn1);
  if (!subscribed_n1_) {
    subscribed_n1_ = true;
    n1_subscription_ =
        n1.subscribe_value_changed([this](const auto& args) { HandleValueChanged1(args); });
  }
}

void Firebasedatabase::Notification3() {
  auto* sdk = cloud();
  if (!sdk) return;
  // Takes the default database directly, so unlike Notification1 this doesn't depend on
  // playerDbRef.
  read_into(node(n3_, sdk->default_database(), services::cloud::kNotification3Node).get_value(),
            sn5);
}

void Firebasedatabase::HandleValueChanged(const services::cloud::ValueChangedArgs& /*args*/) {}

void Firebasedatabase::HandleValueChanged1(const services::cloud::ValueChangedArgs& /*args*/) {}

void Firebasedatabase::HandleValueChanged3(const services::cloud::ValueChangedArgs& args) {
  if (args.error) return;
  const auto& value = args.snapshot.value();
  // A node without a value clears the text here, whereas read_into keeps the old one; an error
  // keeps it in both.
  sn6 = value ? value->to_text() : std::string();
}
