#include "services/cloud/operator_tool.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/main_thread.h"
#include "services/cloud/cloud_sdk.h"
#include "services/cloud/database_url.h"
#include "services/cloud/kept_id.h"
#include "services/cloud/pg_session.h"
#include "services/cloud/postgres_database_backend.h"
#include "services/cloud/record_keys.h"
#include "services/cloud/sqlite_database_backend.h"
#include "services/games/local_games_service.h"
#include "services/games/postgres_games_service.h"
#include "services/games/score_verification.h"

namespace services::cloud {

namespace {

constexpr const char* kUsage =
    "usage: korvan-cloud [--data-dir DIR] [--database-url URL] [--games-url URL]\n"
    "                    [--config FILE] COMMAND ...\n"
    "       korvan-cloud --help | --version\n"
    "  set-notification N TEXT   set notification N (1, 2 or 3) to TEXT\n"
    "  get PATH                  print the node at PATH ('/' between keys; '\\/' is a\n"
    "                            slash inside a key, '\\\\' a backslash)\n"
    "  get KEY KEY ...           print the node under these keys, each one key as it stands\n"
    "  set PATH VALUE            set the node at PATH to VALUE: a whole number, a decimal\n"
    "                            number, true or false as such, anything else as text\n"
    "  delete PATH               remove the node at PATH (and everything below it)\n"
    "  list-scores               print every score record: user, player, score\n"
    "  send-message FROM BODY    send a push message to every installation\n"
    "  export                    print the whole tree as JSON\n"
    "  import FILE               replace the whole tree with FILE's JSON (as export\n"
    "                            prints it), in one step\n"
    "  top [N]                   the leaderboard's first N rows (10): rank, player, score\n"
    "                            (the games store: --games-url, else the data folder's)\n"
    "  init-server [GAME_ROLE OPERATOR_ROLE]\n"
    "                            on a PostgreSQL server: create the schema and the game's\n"
    "                            and the operator's login roles (korvan_game and\n"
    "                            korvan_operator unless named); their passwords are read\n"
    "                            from KORVAN_GAME_PASSWORD and KORVAN_OPERATOR_PASSWORD.\n"
    "                            The games tables go to --games-url's server if it is one,\n"
    "                            else to --database-url's\n"
    "  add-player NAME [GAME_ROLE]\n"
    "                            on that server: a login role of the player's own in the\n"
    "                            game's group, password read from KORVAN_PLAYER_PASSWORD\n"
    "  verify [--korvan PATH] [--limit N] [--time-limit S]\n"
    "                            as the operator, on that server: re-simulate the pending\n"
    "                            submitted runs (the N oldest, 100) with the game's program\n"
    "                            (korvan beside this tool unless given), S seconds each (60);\n"
    "                            a run that replays to its score is verified and counts on\n"
    "                            the leaderboard, one that does not is rejected, one from\n"
    "                            another build (or whose check fails) stays pending\n"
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

// A node as JSON: a value as a string, number or flag; a parent as an
// object of its children (a parent's own value, which the layout never
// has, is left out). Numbers go by their shortest digits.
nlohmann::json to_json(const DataSnapshot& node) {
  if (node.children().empty()) {
    if (!node.value()) return nullptr;
    const Value& value = *node.value();
    if (value.is_text()) return value.as_text();
    if (value.is_bool()) return value.as_bool();
    if (value.kind() == Value::Kind::Integer) return value.as_integer();
    return std::stod(value.to_text());
  }
  nlohmann::json object = nlohmann::json::object();
  for (const auto& child : node.children()) object[child.key()] = to_json(child);
  return object;
}

// The writes that make `json` the tree below `path`; false on a value JSON
// cannot hold in a node (null, an array).
bool to_writes(const nlohmann::json& json, Path& path, std::vector<Write>& writes) {
  if (json.is_object()) {
    for (const auto& [key, child] : json.items()) {
      path.push_back(key);
      const bool ok = to_writes(child, path, writes);
      path.pop_back();
      if (!ok) return false;
    }
    return true;
  }
  std::optional<Value> value;
  if (json.is_string()) value = Value::text(json.get<std::string>());
  if (json.is_boolean()) value = Value::boolean(json.get<bool>());
  if (json.is_number_integer()) value = Value::integer(json.get<std::int64_t>());
  if (json.is_number_float()) value = Value::float64(json.get<double>());
  if (!value) return false;
  writes.push_back({path, std::move(value)});
  return true;
}

// The same backend the game would open for these settings.
std::shared_ptr<DatabaseBackend> open_backend(const OperatorToolSettings& settings,
                                              std::string& error) {
  const auto location = resolve_database_url(settings.database_url, settings.data_folder);
  if (location.kind == DatabaseLocation::Kind::Embedded)
    return std::make_shared<SqliteDatabaseBackend>(location.file);
  if (location.kind == DatabaseLocation::Kind::PostgreSql)
    return std::make_shared<PostgresDatabaseBackend>(settings.database_url);
  error = "unsupported database address scheme \"" + location.scheme + "\"";
  return nullptr;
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
  // Bad usage is one line; --help prints the whole text.
  const auto usage_error = [&](const std::string& why = {}) {
    err << "korvan-cloud: "
        << (why.empty() ? (rest.empty() ? std::string("no command")
                                        : "wrong arguments for " + print_safely(rest[0]))
                        : why)
        << " (korvan-cloud --help lists the commands)\n";
    return 2;
  };
  if (rest.empty()) return usage_error();
  const std::string& command = rest[0];
  const auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
  const auto is_server = [&](const std::string& url) {
    return !url.empty() && resolve_database_url(url, settings.data_folder).kind ==
                               DatabaseLocation::Kind::PostgreSql;
  };
  // A server that cannot be reached is said in one line, exit code 2.
  const auto reach = [&](const std::string& url) {
    std::string error;
    if (pg::Session::open(url, error)) return true;
    err << "korvan-cloud: cannot reach the database server " << redact_database_url(url) << ": "
        << error << '\n';
    return false;
  };

  const bool on_server = is_server(settings.database_url);
  // The games tables live on the games service's server, else beside the
  // realtime database's.
  const std::string games_server = is_server(settings.games_url) ? settings.games_url
                                   : on_server                   ? settings.database_url
                                                                 : std::string();
  if (command == "init-server") {
    if (rest.size() != 1 && rest.size() != 3) return usage_error();
    if (!on_server && games_server.empty())
      return usage_error("init-server needs a PostgreSQL server's address (--database-url)");
    const std::string game_role = rest.size() == 3 ? rest[1] : "korvan_game";
    const std::string operator_role = rest.size() == 3 ? rest[2] : "korvan_operator";
    std::vector<std::string> servers;
    if (on_server) servers.push_back(settings.database_url);
    if (!games_server.empty() && games_server != settings.database_url)
      servers.push_back(games_server);
    for (const std::string& url : servers) {
      if (!reach(url)) return 2;
      auto error = init_postgres_server(url, game_role, env("KORVAN_GAME_PASSWORD"), operator_role,
                                        env("KORVAN_OPERATOR_PASSWORD"));
      if (!error && url == games_server)
        error = games::init_games_roles(url, game_role, operator_role);
      if (error) {
        err << "korvan-cloud: " << *error << '\n';
        return 1;
      }
    }
    out << "the server is set up: the game logs in as " << print_safely(game_role)
        << " or as a player's role in it (add-player), the operator as "
        << print_safely(operator_role) << '\n';
    return 0;
  }

  if (command == "add-player") {
    if (rest.size() != 2 && rest.size() != 3) return usage_error();
    if (games_server.empty())
      return usage_error("add-player needs a PostgreSQL server's address (--games-url)");
    if (rest[1].empty()) return usage_error("a player's name cannot be empty");
    if (!reach(games_server)) return 2;
    const std::string game_role = rest.size() == 3 ? rest[2] : "korvan_game";
    if (auto error = games::add_player_role(games_server, rest[1], env("KORVAN_PLAYER_PASSWORD"),
                                            game_role)) {
      err << "korvan-cloud: " << *error << '\n';
      return 1;
    }
    out << print_safely(rest[1]) << " plays as a member of " << print_safely(game_role) << '\n';
    return 0;
  }

  if (command == "verify") {
    games::ScoreCheckOptions check;
    check.korvan = settings.korvan_program;
    for (std::size_t a = 1; a < rest.size(); ++a) {
      const std::string& flag = rest[a];
      if (a + 1 >= rest.size() ||
          (flag != "--korvan" && flag != "--limit" && flag != "--time-limit"))
        return usage_error();
      const std::string& value = rest[++a];
      if (flag == "--korvan") {
        check.korvan = value;
        continue;
      }
      int number = 0;
      const char* end = value.data() + value.size();
      const auto [p, ec] = std::from_chars(value.data(), end, number);
      if (ec != std::errc() || p != end || number < 1)
        return usage_error(flag + " takes a whole number of at least 1, not \"" +
                           print_safely(value) + "\"");
      if (flag == "--limit")
        check.limit = number;
      else
        check.per_replay = std::chrono::seconds(number);
    }
    if (!is_server(settings.games_url))
      return usage_error("verify needs the games service's PostgreSQL server (--games-url)");
    return games::verify_pending_scores(settings.games_url, check, out, err);
  }

  if (command == "top") {
    if (rest.size() > 2) return usage_error();
    int limit = 10;
    if (rest.size() == 2) {
      const char* end = rest[1].data() + rest[1].size();
      const auto [p, ec] = std::from_chars(rest[1].data(), end, limit);
      if (ec != std::errc() || p != end || limit < 1)
        return usage_error("top takes a count of rows of at least 1, not \"" +
                           print_safely(rest[1]) + "\"");
    }
    std::string error;
    std::optional<std::vector<games::LeaderboardTop>> tops;
    if (is_server(settings.games_url)) {
      bool unreachable = false;
      tops = games::read_server_top(settings.games_url, limit, error, unreachable);
      if (!tops) {
        err << "korvan-cloud: " << error << '\n';
        return unreachable ? 2 : 1;
      }
    } else {
      tops = games::read_local_top(settings.data_folder / "games.db", limit, error);
      if (!tops) {
        err << "korvan-cloud: " << error << '\n';
        return 1;
      }
    }
    for (const auto& top : *tops) {
      if (tops->size() > 1) out << print_safely(top.leaderboard) << '\n';
      // A row that is not verified (the local store's) says so.
      for (const auto& row : top.rows)
        out << row.rank << '\t' << print_safely(row.player) << '\t' << row.score
            << (row.status == games::ScoreStatus::Verified
                    ? std::string()
                    : std::string("\t") + games::score_status_name(row.status))
            << '\n';
    }
    if (tops->empty()) out << "(no scores)\n";
    return 0;
  }

  // Every other command works on the realtime database.
  if (on_server && !reach(settings.database_url)) return 2;

  if (command == "import") {
    if (rest.size() != 2) return usage_error();
    std::ifstream in(rest[1]);
    if (!in) {
      err << "korvan-cloud: cannot read " << print_safely(rest[1]) << '\n';
      return 2;
    }
    const auto json = nlohmann::json::parse(in, nullptr, false);
    std::vector<Write> writes{{Path{}, std::nullopt}};  // the old tree goes first
    Path path;
    if (json.is_discarded() || !json.is_object() || !to_writes(json, path, writes)) {
      err << "korvan-cloud: " << print_safely(rest[1])
          << " is not a tree as export prints it (an object of objects, texts, numbers and "
             "flags)\n";
      return 2;
    }
    std::string error;
    const auto backend = open_backend(settings, error);
    if (!backend) {
      err << "korvan-cloud: " << error << '\n';
      return 1;
    }
    if (on_server && !settle(backend->read({"check"}), err)) return 1;
    if (!settle(backend->write(std::move(writes)), err)) return 1;
    return 0;
  }

  engine::MainThreadQueue main_thread;
  CloudSdk sdk(settings.data_folder, main_thread);
  sdk.set_database_url(sdk.default_app(), settings.database_url);
  Database& database = sdk.default_database();
  // A write to a server that cannot be reached waits for it; the operator
  // hears at once instead.
  if (on_server && !settle(database.reference("check").get_value(), err)) return 1;

  if (command == "set-notification" && rest.size() == 3) {
    if (rest[1] != "1" && rest[1] != "2" && rest[1] != "3")
      return usage_error("a notification is 1, 2 or 3");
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
  if (command == "export" && rest.size() == 1) {
    auto read = database.root_reference().get_value();
    if (!settle(read, err)) return 1;
    // Keys and texts as they are (JSON escapes what needs it).
    out << to_json(read.result()).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
        << '\n';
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
  static const char* const kCommands[] = {"set-notification", "get",          "set",   "delete",
                                          "list-scores",      "send-message", "export"};
  for (const char* known : kCommands)
    if (command == known) return usage_error();
  return usage_error("unknown command \"" + print_safely(command) + "\"");
}

}  // namespace services::cloud
