#include "services/cloud/operator_tool.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/core/main_thread.h"
#include "services/cloud/cloud_sdk.h"
#include "services/cloud/kept_id.h"
#include "services/cloud/record_keys.h"

namespace services::cloud {

namespace {

constexpr const char* kUsage =
    "usage: korvan-cloud [--data-dir DIR] [--database-url URL] [--config FILE] COMMAND ...\n"
    "  set-notification N TEXT   set notification N (1, 2 or 3) to TEXT\n"
    "  get PATH                  print the node at PATH ('/' between keys; '\\/' is a\n"
    "                            slash inside a key, '\\\\' a backslash)\n"
    "  get KEY KEY ...           print the node under these keys, each one key as it stands\n"
    "  set PATH VALUE            set the node at PATH to VALUE: a whole number, a decimal\n"
    "                            number, true or false as such, anything else as text\n"
    "  delete PATH               remove the node at PATH (and everything below it)\n"
    "  list-scores               print every score record: user, player, score\n"
    "  send-message FROM BODY    send a push message to every installation\n"
    "The data folder, the database address and korvan.json are found as the game finds\n"
    "them: flag, then environment, then the configuration file, then the default.\n";

template <class T>
bool settle(const Task<T>& task, std::ostream& err) {
  if (!task.wait_for(std::chrono::seconds(30))) {
    err << "korvan-cloud: the database did not answer in time\n";
    return false;
  }
  if (task.is_completed()) return true;
  err << "korvan-cloud: " << (task.error().empty() ? "the request was cancelled" : task.error())
      << '\n';
  return false;
}

void print_tree(const DataSnapshot& node, const std::string& path, std::ostream& out) {
  if (node.value())
    out << (path.empty() ? "/" : path) << " = " << print_safely(node.value()->to_text()) << '\n';
  for (const auto& child : node.children()) {
    const std::string key = print_safely(child.key(), true);
    print_tree(child, path.empty() ? key : path + "/" + key, out);
  }
}

// The keys of a path written with '/' between keys, where "\/" is a slash
// inside a key and "\\" a backslash. Empty keys are dropped, as the
// database drops them. Empty if the path ends inside an escape.
std::optional<std::vector<std::string>> split_escaped_path(const std::string& path) {
  std::vector<std::string> keys(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\') {
      if (i + 1 == path.size()) return std::nullopt;
      keys.back() += path[++i];
    } else if (c == '/') {
      keys.emplace_back();
    } else {
      keys.back() += c;
    }
  }
  std::erase_if(keys, [](const std::string& k) { return k.empty(); });
  return keys;
}

// A value typed on the command line: numbers and flags as such, the rest text.
Value typed_value(const std::string& text) {
  if (text == "true" || text == "false") return Value::boolean(text == "true");
  const char* end = text.data() + text.size();
  std::int64_t whole = 0;
  if (auto [p, ec] = std::from_chars(text.data(), end, whole); ec == std::errc() && p == end)
    return Value::integer(whole);
  double number = 0;
  if (auto [p, ec] = std::from_chars(text.data(), end, number);
      ec == std::errc() && p == end && std::isfinite(number))
    return Value::float64(number);
  return Value::text(text);
}

std::string new_message_id() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Time first, so messages list in the order they were sent.
  return std::to_string(ms) + "-" + random_hex_id(8);
}

}  // namespace

const char* operator_tool_usage() {
  return kUsage;
}

int run_operator_tool(const OperatorToolSettings& settings, const std::vector<std::string>& rest,
                      std::ostream& out, std::ostream& err) {
  const auto usage_error = [&] {
    err << kUsage;
    return 2;
  };
  if (rest.empty()) return usage_error();
  const std::string& command = rest[0];

  engine::MainThreadQueue main_thread;
  CloudSdk sdk(settings.data_folder, main_thread);
  sdk.set_database_url(sdk.default_app(), settings.database_url);
  Database& database = sdk.default_database();

  if (command == "set-notification" && rest.size() == 3) {
    if (rest[1] != "1" && rest[1] != "2" && rest[1] != "3") return usage_error();
    return settle(database.root_reference().child("n" + rest[1]).set_value(Value::text(rest[2])),
                  err)
               ? 0
               : 1;
  }
  if (command == "get" && rest.size() >= 2) {
    // One argument is a path; several are the keys themselves, so a record
    // under a name with a '/' in it can be read back as the game wrote it.
    std::vector<std::string> keys(rest.begin() + 1, rest.end());
    if (keys.size() == 1) {
      auto split = split_escaped_path(keys[0]);
      if (!split) return usage_error();
      keys = std::move(*split);
    }
    DatabaseReference node = database.root_reference();
    for (const std::string& key : keys) node = node.child(key);
    auto read = node.get_value();
    if (!settle(read, err)) return 1;
    if (!read.result().exists()) {
      out << "(no value)\n";
      return 0;
    }
    if (read.result().value() && read.result().children().empty())
      out << print_safely(read.result().value()->to_text()) << '\n';
    else
      print_tree(read.result(), "", out);
    return 0;
  }
  if (command == "set" && rest.size() == 3) {
    auto keys = split_escaped_path(rest[1]);
    if (!keys || keys->empty()) return usage_error();
    DatabaseReference node = database.root_reference();
    for (const std::string& key : *keys) node = node.child(key);
    return settle(node.set_value(typed_value(rest[2])), err) ? 0 : 1;
  }
  if (command == "delete" && rest.size() == 2) {
    auto keys = split_escaped_path(rest[1]);
    // The root is the whole tree: not something to remove by a slip.
    if (!keys || keys->empty()) return usage_error();
    DatabaseReference node = database.root_reference();
    for (const std::string& key : *keys) node = node.child(key);
    return settle(node.remove_value(), err) ? 0 : 1;
  }
  if (command == "list-scores" && rest.size() == 1) {
    auto read = database.root_reference().get_value();
    if (!settle(read, err)) return 1;
    for (const auto& user : read.result().children()) {
      if (is_operator_node(user.key())) continue;
      // The user's name as the game had it (record_keys.h).
      const std::string name = record_user_name(user.key());
      for (const auto& player : user.children())
        if (player.value())
          out << print_safely(name) << '\t' << print_safely(player.key()) << '\t'
              << print_safely(player.value()->to_text()) << '\n';
    }
    return 0;
  }
  if (command == "send-message" && rest.size() == 3) {
    const std::string id = new_message_id();
    auto sent =
        database.reference(LocalMessaging::kMessagesNode)
            .child(id)
            .update_children({{"from", Value::text(rest[1])}, {"body", Value::text(rest[2])}});
    if (!settle(sent, err)) return 1;
    out << id << '\n';
    return 0;
  }
  return usage_error();
}

std::string print_safely(std::string_view text, bool slash_too) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto hex_byte = [&](unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) {
        hex_byte(c);
      } else if (c == '\\') {
        out += "\\\\";
      } else if (c == '/' && slash_too) {
        out += "\\/";
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // One UTF-8 sequence: its length, its smallest value, then each
    // continuation byte; anything else is shown byte by byte.
    const std::size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
    char32_t cp = length == 4 ? c & 0x07 : length == 3 ? c & 0x0f : c & 0x1f;
    bool valid = length != 0 && c <= 0xf4 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      valid = (cc & 0xc0) == 0x80;
      cp = (cp << 6) | (cc & 0x3f);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && cp >= kSmallest[length] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
    if (!valid) {
      hex_byte(c);
      ++i;
      continue;
    }
    const bool invisible = (cp >= 0x80 && cp <= 0x9f) || cp == 0x200e || cp == 0x200f ||
                           (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
    if (invisible) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace services::cloud
