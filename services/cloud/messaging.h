#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/main_thread.h"
#include "services/cloud/database.h"
#include "services/cloud/work_thread.h"

namespace services::cloud {

struct Message {
  std::string message_id;
  std::string from;
  std::string data;  // the message's text
};

// Push messaging: the registration token and incoming messages, delivered to
// the handlers on the main thread (in a drain of the SDK's queue).
class Messaging {
 public:
  using TokenHandler = std::function<void(const std::string& token)>;
  using MessageHandler = std::function<void(const Message& message)>;

  virtual ~Messaging() = default;
  // The handler gets the token once, after it subscribes.
  virtual void on_token_received(TokenHandler handler) = 0;
  // The handler gets every message that arrives from now on.
  virtual void on_message_received(MessageHandler handler) = 0;
};

// Messaging on this machine. The token is made once and kept in the data
// folder. An operator sends a message by writing "messages/<id>/from" and
// "messages/<id>/body" (texts) into the cloud database, as the operator
// tool's send-message does; each message reaches this installation once,
// even across restarts (the ids already delivered are kept in the data
// folder, appended on the worker thread so no frame waits on the disk; what
// is still to append when it is destroyed is written then).
class LocalMessaging final : public Messaging {
 public:
  static constexpr const char* kTokenFile = "messaging_token";
  static constexpr const char* kDeliveredFile = "messaging_delivered";
  static constexpr const char* kMessagesNode = "messages";

  LocalMessaging(std::filesystem::path data_folder, Database& database,
                 engine::MainThreadQueue& main_thread, WorkThread& worker);
  ~LocalMessaging() override;
  LocalMessaging(const LocalMessaging&) = delete;
  LocalMessaging& operator=(const LocalMessaging&) = delete;

  void on_token_received(TokenHandler handler) override;
  void on_message_received(MessageHandler handler) override;

 private:
  void deliver_new(const DataSnapshot& messages);
  const std::string& token();
  void write_pending();

  const std::filesystem::path data_folder_;
  Database& database_;
  engine::MainThreadQueue& main_thread_;
  WorkThread& worker_;
  std::mutex pending_mutex_;
  std::string pending_;  // delivered ids not yet appended, one JSON line each
  std::mutex writing_mutex_;
  std::optional<std::string> token_;
  std::set<std::string> delivered_;
  std::vector<MessageHandler> message_handlers_;
  Subscription messages_subscription_;
};

}  // namespace services::cloud
