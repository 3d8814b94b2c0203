#include "services/cloud/messaging.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/plain_file.h"
#include "services/cloud/kept_id.h"

namespace services::cloud {

LocalMessaging::LocalMessaging(std::filesystem::path data_folder, Database& database,
                               engine::MainThreadQueue& main_thread, WorkThread& worker)
    : data_folder_(std::move(data_folder)),
      database_(database),
      main_thread_(main_thread),
      worker_(worker) {
  std::istringstream in(engine::read_plain_file(data_folder_ / kDeliveredFile).value_or(""));
  for (std::string line; std::getline(in, line);) {
    const auto id = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (id.is_string()) delivered_.insert(id.get<std::string>());
  }
}

LocalMessaging::~LocalMessaging() {
  write_pending();
}

void LocalMessaging::write_pending() {
  std::lock_guard writing(writing_mutex_);
  std::string lines;
  {
    std::lock_guard lock(pending_mutex_);
    lines.swap(pending_);
  }
  // A refused file or a write the disk does not take is said once by
  // append_plain_file; the message may then come again at the next start.
  if (!lines.empty()) (void)engine::append_plain_file(data_folder_ / kDeliveredFile, lines);
}

const std::string& LocalMessaging::token() {
  if (!token_) token_ = kept_id(data_folder_ / kTokenFile, 64);
  return *token_;
}

void LocalMessaging::on_token_received(TokenHandler handler) {
  main_thread_.post([handler = std::move(handler), token = token()] { handler(token); });
}

void LocalMessaging::on_message_received(MessageHandler handler) {
  message_handlers_.push_back(std::move(handler));
  if (messages_subscription_.active()) return;
  messages_subscription_ = database_.reference(kMessagesNode)
                               .subscribe_value_changed([this](const ValueChangedArgs& args) {
                                 if (!args.error) deliver_new(args.snapshot);
                               });
}

void LocalMessaging::deliver_new(const DataSnapshot& messages) {
  std::vector<Message> arrived;
  for (const auto& node : messages.children()) {
    const auto* from = node.child("from");
    const auto* body = node.child("body");
    // A message half written by hand waits until both parts are there.
    if (!from || !body || !from->value() || !body->value()) continue;
    if (!delivered_.insert(node.key()).second) continue;
    arrived.push_back(Message{node.key(), from->value()->to_text(), body->value()->to_text()});
  }
  if (arrived.empty()) return;
  // One JSON string per line: a key may hold any character, a line break too.
  bool first = false;
  {
    std::lock_guard lock(pending_mutex_);
    first = pending_.empty();
    for (const auto& message : arrived)
      pending_ += nlohmann::json(message.message_id).dump() + '\n';
  }
  // One job appends every id kept until it runs.
  if (first) worker_.post([this] { write_pending(); });
  const auto handlers = message_handlers_;  // a handler may add another
  for (const auto& message : arrived)
    for (const auto& handler : handlers) handler(message);
}

}  // namespace services::cloud
