#include "services/cloud/operator_tool.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>

#include "engine/core/main_thread.h"
#include "services/cloud/cloud_sdk.h"
#include "services/cloud/kept_id.h"

namespace services::cloud {

namespace {

constexpr const char* kUsage =
    "usage: korvan-cloud [--data-dir DIR] [--database-url URL] COMMAND ...\n"
    "  set-notification N TEXT   set notification N (1, 2 or 3) to TEXT\n"
    "  get PATH                  print the node at PATH ('/' between keys; '\\/' is a\n"
    "                            slash inside a key, '\\\\' a backslash)\n"
    "  get KEY KEY ...           print the node under these keys, each one key as it stands\n"
    "  list-scores               print every score record: user, player, score\n"
    "  send-message FROM BODY    send a push message to every installation\n";

// Nodes of the layout that are not score records.
const std::set<std::string> kReservedNodes = {"n1", "n2", "n3", "check",
                                              LocalMessaging::kMessagesNode};

std::filesystem::path default_data_folder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "korvan";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local/share/korvan";
  return std::filesystem::current_path();
}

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
  if (node.value()) out << (path.empty() ? "/" : path) << " = " << node.value()->to_text() << '\n';
  for (const auto& child : node.children())
    print_tree(child, path.empty() ? child.key() : path + "/" + child.key(), out);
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

std::string new_message_id() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // Time first, so messages list in the order they were sent.
  return std::to_string(ms) + "-" + random_hex_id(8);
}

}  // namespace

int run_operator_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::filesystem::path data_folder = default_data_folder();
  std::string url;
  if (const char* env = std::getenv("KORVAN_DATABASE_URL")) url = env;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--data-dir" && i + 1 < args.size()) {
      data_folder = args[++i];
    } else if (args[i] == "--database-url" && i + 1 < args.size()) {
      url = args[++i];
    } else if (args[i] == "--help" || args[i] == "-h") {
      out << kUsage;
      return 0;
    } else {
      rest.push_back(args[i]);
    }
  }
  const auto usage_error = [&] {
    err << kUsage;
    return 2;
  };
  if (rest.empty()) return usage_error();
  const std::string& command = rest[0];

  engine::MainThreadQueue main_thread;
  CloudSdk sdk(data_folder, main_thread);
  sdk.set_database_url(sdk.default_app(), url);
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
      out << read.result().value()->to_text() << '\n';
    else
      print_tree(read.result(), "", out);
    return 0;
  }
  if (command == "list-scores" && rest.size() == 1) {
    auto read = database.root_reference().get_value();
    if (!settle(read, err)) return 1;
    for (const auto& user : read.result().children()) {
      if (kReservedNodes.contains(user.key())) continue;
      for (const auto& player : user.children())
        if (player.value())
          out << user.key() << '\t' << player.key() << '\t' << player.value()->to_text() << '\n';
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

int run_operator_tool(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return run_operator_tool(args, std::cout, std::cerr);
}

}  // namespace services::cloud
