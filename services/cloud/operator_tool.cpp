#include "services/cloud/operator_tool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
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
#include "services/games/server_admin.h"

namespace services::cloud {

namespace {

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

// A write's exit code: 0 once the database has it, else 1 (said).
template <class T>
int written(const Task<T>& task, std::ostream& err) {
  return settle(task, err) ? 0 : 1;
}

// "1 failed submission", "2 failed submissions".
std::string counted(std::int64_t n, const std::string& what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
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

// ---- the commands ----

// What a command's arguments and options are read into.
struct Args {
  std::vector<std::string> words;  // positional arguments
  std::string text;                // an option's text (--reason, --korvan)
  std::string game_role = "korvan_game";
  bool flag = false;  // --reset-password, --force, --all
  bool delete_rows = false, keep_rows = false;
  int count = 10;
  int days = 0, audit_days = 0;  // prune's ages
  games::ScoreCheckOptions check;
  double time_limit = 60, claim_timeout = 0, retry_after = 60;
  int frame_cost_us = 200;
};

// Where a command works and says what happened.
struct Context {
  const OperatorToolSettings& settings;
  std::ostream& out;
  std::ostream& err;
  bool on_server = false;    // the realtime tree is on a server
  std::string games_server;  // the games tables' server, if any

  // One line, and the exit code it goes with.
  int fail(const std::string& why, int code = 1) const {
    err << "korvan-cloud: " << why << '\n';
    return code;
  }
  // The local stores live in the data folder, made as the game makes it.
  bool data_folder() const {
    std::error_code ec;
    std::filesystem::create_directories(settings.data_folder, ec);
    if (!ec) return true;
    fail("cannot make the data folder " + settings.data_folder.string() + ": " + ec.message());
    return false;
  }
  // A server that cannot be reached is one line, exit code 2.
  bool reach(const std::string& url) const {
    std::string error;
    if (pg::Session::open(url, error)) return true;
    err << "korvan-cloud: cannot reach the database server " << redact_database_url(url) << ": "
        << error << '\n';
    return false;
  }
  std::string env(const char* name) const {
    const char* value = std::getenv(name);
    return value ? value : "";
  }
  // The realtime tree's server, or "" for the embedded store.
  std::string tree_server() const { return on_server ? settings.database_url : std::string(); }
  // Where the tree is kept is there: a server that answers (else 2), or the
  // data folder made (else 1). 0 when it is.
  int tree_store() const {
    if (on_server && !reach(settings.database_url)) return 2;
    if (!on_server && !data_folder()) return 1;
    return 0;
  }
  // Every server the command works on answers; else false, the line said.
  bool reach_servers() const {
    for (const std::string& url : {tree_server(), games_server})
      if (!url.empty() && !reach(url)) return false;
    return true;
  }
  // The games service's own server (--games-url), or the usage line saying
  // `command` needs it.
  bool games_service(const char* command) const {
    if (!settings.games_url.empty() && games_server == settings.games_url) return true;
    fail(std::string(command) + " needs the games service's PostgreSQL server (--games-url)", 2);
    return false;
  }
};

// Runs `body` on the realtime tree through the cloud SDK, as the game opens
// it; its exit code, or 2 (1 for a data folder that cannot be made) with the
// line said when the tree cannot be reached.
template <class Body>
int with_tree(Context& c, Body body) {
  if (const int code = c.tree_store()) return code;
  engine::MainThreadQueue main_thread;
  CloudSdk sdk(c.settings.data_folder, main_thread);
  sdk.set_database_url(sdk.default_app(), c.settings.database_url);
  Database& database = sdk.default_database();
  // A write to a server that cannot be reached waits for it; the operator
  // hears at once instead.
  if (c.on_server && !settle(database.reference("check").get_value(), c.err)) return 1;
  return body(database);
}

DatabaseReference node_at(Database& database, const std::vector<std::string>& keys) {
  DatabaseReference node = database.root_reference();
  for (const std::string& key : keys) node = node.child(key);
  return node;
}

int set_notification(Context& c, const Args& a) {
  const std::string& n = a.words[0];
  if (n != "1" && n != "2" && n != "3") return c.fail("a notification is 1, 2 or 3", 2);
  return with_tree(c, [&](Database& db) {
    return written(db.root_reference().child("n" + n).set_value(Value::text(a.words[1])), c.err);
  });
}

int get(Context& c, const Args& a) {
  // One argument is a path; several are the keys themselves, so a record
  // under a name with a '/' in it can be read back as the game wrote it.
  std::vector<std::string> keys = a.words;
  if (keys.size() == 1) {
    auto split = split_escaped_path(keys[0]);
    if (!split) return c.fail("the path ends inside an escape (\"\\\\\" is a backslash)", 2);
    keys = std::move(*split);
  }
  return with_tree(c, [&](Database& db) {
    auto read = node_at(db, keys).get_value();
    if (!settle(read, c.err)) return 1;
    if (!read.result().exists())
      c.out << "(no value)\n";
    else if (read.result().value() && read.result().children().empty())
      c.out << print_safely(read.result().value()->to_text()) << '\n';
    else
      print_tree(read.result(), "", c.out);
    return 0;
  });
}

// The keys of a path to change: never the root, never a path cut short.
std::optional<std::vector<std::string>> changed_path(const Context& c, const std::string& path) {
  auto keys = split_escaped_path(path);
  if (!keys || keys->empty()) {
    c.fail("\"" + print_safely(path) + "\" is not a node's path (the whole tree is not changed " +
               "by a slip)",
           2);
    return std::nullopt;
  }
  return keys;
}

int set(Context& c, const Args& a) {
  const auto keys = changed_path(c, a.words[0]);
  if (!keys) return 2;
  return with_tree(c, [&](Database& db) {
    return written(node_at(db, *keys).set_value(typed_value(a.words[1])), c.err);
  });
}

int remove(Context& c, const Args& a) {
  const auto keys = changed_path(c, a.words[0]);
  if (!keys) return 2;
  return with_tree(c,
                   [&](Database& db) { return written(node_at(db, *keys).remove_value(), c.err); });
}

int list_scores(Context& c, const Args&) {
  return with_tree(c, [&](Database& db) {
    auto read = db.root_reference().get_value();
    if (!settle(read, c.err)) return 1;
    for (const auto& user : read.result().children()) {
      if (is_operator_node(user.key())) continue;
      // The user's name as the game had it (record_keys.h).
      const std::string name = record_user_name(user.key());
      for (const auto& player : user.children())
        if (player.value())
          c.out << print_safely(name) << '\t' << print_safely(player.key()) << '\t'
                << print_safely(player.value()->to_text()) << '\n';
    }
    return 0;
  });
}

int send_message(Context& c, const Args& a) {
  return with_tree(c, [&](Database& db) {
    const std::string id = new_message_id();
    auto sent = db.reference(LocalMessaging::kMessagesNode)
                    .child(id)
                    .update_children(
                        {{"from", Value::text(a.words[0])}, {"body", Value::text(a.words[1])}});
    if (!settle(sent, c.err)) return 1;
    c.out << id << '\n';
    return 0;
  });
}

// The whole tree as JSON, as export prints it.
std::optional<nlohmann::json> read_tree(Context& c, Database& db) {
  auto read = db.root_reference().get_value();
  if (!settle(read, c.err)) return std::nullopt;
  return to_json(read.result());
}

// The whole tree into `tree` through the SDK: 0, or with_tree's exit code.
int tree_json(Context& c, std::optional<nlohmann::json>& tree) {
  return with_tree(c, [&](Database& db) {
    tree = read_tree(c, db);
    return tree ? 0 : 1;
  });
}

int export_tree(Context& c, const Args&) {
  return with_tree(c, [&](Database& db) {
    const auto tree = read_tree(c, db);
    if (!tree) return 1;
    // Keys and texts as they are (JSON escapes what needs it).
    c.out << tree->dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return 0;
  });
}

// The writes that replace the whole tree with `json`; nullopt for a value
// a node cannot hold.
std::optional<std::vector<Write>> tree_writes(const nlohmann::json& json) {
  std::vector<Write> writes{{Path{}, std::nullopt}};  // the old tree goes first
  Path path;
  if (!json.is_object() || !to_writes(json, path, writes)) return std::nullopt;
  return writes;
}

int write_tree(Context& c, std::vector<Write> writes) {
  std::string error;
  const auto backend = open_backend(c.settings, error);
  if (!backend) return c.fail(error);
  if (c.on_server && !settle(backend->read({"check"}), c.err)) return 1;
  return written(backend->write(std::move(writes)), c.err);
}

int import_tree(Context& c, const Args& a) {
  std::ifstream in(a.words[0]);
  if (!in) return c.fail("cannot read " + print_safely(a.words[0]), 2);
  auto writes = tree_writes(nlohmann::json::parse(in, nullptr, false));
  if (!writes)
    return c.fail(print_safely(a.words[0]) +
                      " is not a tree as export prints it (an object of objects, texts, "
                      "numbers and flags)",
                  2);
  if (const int code = c.tree_store()) return code;
  return write_tree(c, std::move(*writes));
}

std::string seconds(std::int64_t hundredths) {
  char buf[40];
  const bool negative = hundredths < 0;
  const std::uint64_t v = negative ? static_cast<std::uint64_t>(-(hundredths + 1)) + 1
                                   : static_cast<std::uint64_t>(hundredths);
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu s", negative ? "-" : "",
                static_cast<unsigned long long>(v / 100), static_cast<unsigned long long>(v % 100));
  return buf;
}

int top(Context& c, const Args& a) {
  std::string error;
  std::optional<std::vector<games::LeaderboardTop>> tops;
  if (!c.games_server.empty() && c.games_server == c.settings.games_url) {
    bool unreachable = false;
    tops = games::read_server_top(c.settings.games_url, a.count, error, unreachable);
    if (!tops) return c.fail(error, unreachable ? 2 : 1);
  } else {
    if (!c.data_folder()) return 1;
    tops = games::read_local_top(c.settings.data_folder / "games.db", a.count, error);
    if (!tops) return c.fail(error);
  }
  for (const auto& board : *tops) {
    if (tops->size() > 1) c.out << print_safely(board.leaderboard) << '\n';
    // Seconds, as the game shows them; a row that is not verified (the
    // local store's) says so.
    for (const auto& row : board.rows)
      c.out << row.rank << '\t' << print_safely(row.player) << '\t' << seconds(row.score)
            << (row.status == games::ScoreStatus::Verified
                    ? std::string()
                    : std::string("\t") + games::score_status_name(row.status))
            << '\n';
  }
  if (tops->empty()) c.out << "(no scores)\n";
  return 0;
}

int init_server(Context& c, const Args& a) {
  if (a.words.size() != 0 && a.words.size() != 2)
    return c.fail("init-server takes both role names or neither", 2);
  if (!c.on_server && c.games_server.empty())
    return c.fail("init-server needs a PostgreSQL server's address (--database-url)", 2);
  const std::string game_role = a.words.empty() ? "korvan_game" : a.words[0];
  const std::string operator_role = a.words.empty() ? "korvan_operator" : a.words[1];
  std::vector<std::string> servers;
  if (c.on_server) servers.push_back(c.settings.database_url);
  if (!c.games_server.empty() && c.games_server != c.settings.database_url)
    servers.push_back(c.games_server);
  for (const std::string& url : servers) {
    if (!c.reach(url)) return 2;
    auto error = init_postgres_server(url, game_role, c.env("KORVAN_GAME_PASSWORD"), operator_role,
                                      c.env("KORVAN_OPERATOR_PASSWORD"));
    if (!error && url == c.games_server)
      error = games::init_games_roles(url, game_role, operator_role);
    if (error) return c.fail(*error);
  }
  c.out << "the server is set up: the game logs in as " << print_safely(game_role)
        << " or as a player's role in it (add-player), the operator as "
        << print_safely(operator_role) << '\n';
  return 0;
}

// The games tables' server, or the usage line saying it is needed.
bool need_games_server(const Context& c, const char* command) {
  if (!c.games_server.empty()) return true;
  c.fail(std::string(command) + " needs a PostgreSQL server's address (--games-url)", 2);
  return false;
}

// The player's password: KORVAN_PLAYER_PASSWORD, else typed twice on the
// terminal without echo; empty when neither.
std::string player_password(const Context& c, const std::string& player) {
  std::string password = c.env("KORVAN_PLAYER_PASSWORD");
  if (!password.empty() || !isatty(STDIN_FILENO)) return password;
  termios old{};
  if (tcgetattr(STDIN_FILENO, &old) != 0) return {};
  termios quiet = old;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  const auto ask = [&](const std::string& prompt) {
    std::cerr << prompt << std::flush;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string typed;
    std::getline(std::cin, typed);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::cerr << '\n';
    return typed;
  };
  password = ask("Password for " + print_safely(player) + ": ");
  if (!password.empty() && ask("Again: ") != password) {
    c.fail("the two passwords differ; nothing changed", 2);
    return {};
  }
  return password;
}

int add_player(Context& c, const Args& a) {
  if (a.words.size() > 2) return c.fail("add-player takes a name and at most a group", 2);
  if (!need_games_server(c, "add-player")) return 2;
  const std::string& name = a.words[0];
  if (name.empty()) return c.fail("a player's name cannot be empty", 2);
  const std::string game_role = a.words.size() == 2 ? a.words[1] : "korvan_game";
  if (!c.reach(c.games_server)) return 2;
  const std::string password = player_password(c, name);
  if (password.empty())
    return c.fail("no password for " + print_safely(name) +
                      ": set KORVAN_PLAYER_PASSWORD, or run add-player on a terminal to type it",
                  2);
  if (auto error = games::add_player_role(c.games_server, name, password, game_role, a.flag))
    return c.fail(*error);
  games::audit_note(c.games_server, a.flag ? "player password reset" : "player added", name);
  c.out << print_safely(name)
        << (a.flag ? " has a new password" : " plays as a member of " + print_safely(game_role))
        << '\n';
  return 0;
}

int list_players(Context& c, const Args& a) {
  if (!need_games_server(c, "list-players")) return 2;
  if (!c.reach(c.games_server)) return 2;
  std::string error;
  const auto players = games::list_players(c.games_server, a.game_role, error);
  if (!players) return c.fail(error);
  for (const auto& p : *players)
    c.out << print_safely(p.name) << '\t' << (p.can_log_in ? "login" : "no-login") << '\t'
          << p.achievements << " achievements\t" << p.submissions << " runs\t"
          << (p.best ? "best " + seconds(*p.best) : std::string("no verified score")) << '\n';
  if (players->empty()) c.out << "(no players)\n";
  return 0;
}

int remove_player(Context& c, const Args& a) {
  if (!need_games_server(c, "remove-player")) return 2;
  if (a.delete_rows == a.keep_rows)
    return c.fail(
        "remove-player needs --delete-rows or --keep-rows (what becomes of their "
        "achievements, runs and scores)",
        2);
  if (!c.reach(c.games_server)) return 2;
  if (auto error = games::remove_player(c.games_server, c.tree_server(), a.words[0], a.game_role,
                                        a.delete_rows))
    return c.fail(*error);
  c.out << print_safely(a.words[0]) << " is removed"
        << (a.delete_rows ? ", with their rows" : "; their rows stay") << '\n';
  return 0;
}

int withdraw_score(Context& c, const Args& a) {
  if (!need_games_server(c, "withdraw-score")) return 2;
  if (a.text.empty()) return c.fail("withdraw-score needs --reason TEXT (it is kept)", 2);
  if (!c.reach(c.games_server)) return 2;
  std::string error;
  const auto withdrawn = games::withdraw_score(c.games_server, a.words[0], a.text, a.flag, error);
  if (!withdrawn) return c.fail(error);
  if (*withdrawn == 0)
    return c.fail("no verified score of " + print_safely(a.words[0]) + " to withdraw");
  c.out << counted(*withdrawn, "verified score") << " of " << print_safely(a.words[0])
        << " withdrawn\n";
  return 0;
}

int verify(Context& c, const Args& a) {
  if (!c.games_service("verify")) return 2;
  games::ScoreCheckOptions check = a.check;
  if (check.korvan.empty()) check.korvan = c.settings.korvan_program;
  const auto ms = [](double s) { return std::chrono::milliseconds(std::llround(s * 1000)); };
  check.most_per_replay = ms(a.time_limit);
  check.claim_timeout = ms(a.claim_timeout);
  check.retry_after = ms(a.retry_after);
  check.per_frame = std::chrono::microseconds(a.frame_cost_us);
  return games::verify_pending_scores(c.settings.games_url, check, c.out, c.err);
}

int retry_failed(Context& c, const Args& a) {
  if (!c.games_service("retry-failed")) return 2;
  std::optional<std::int64_t> id;
  if (!a.words.empty()) {
    std::int64_t n = 0;
    const std::string& w = a.words[0];
    const auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), n);
    if (ec != std::errc() || p != w.data() + w.size() || n < 1)
      return c.fail("retry-failed takes a submission's number, not \"" + print_safely(w) + "\"", 2);
    id = n;
  }
  std::string error;
  const auto count = games::retry_failed_scores(c.settings.games_url, id, error);
  if (!count) return c.fail(error);
  c.out << counted(*count, "failed submission") << " pending again\n";
  return 0;
}

// The embedded stores' backup: the tree as export prints it, then the
// games store's rows, each read in one transaction of its own file.
int backup_embedded(Context& c, const std::filesystem::path& file) {
  if (!c.data_folder()) return 1;
  std::optional<nlohmann::json> tree;
  if (const int read = tree_json(c, tree)) return read;
  std::string error;
  const auto games_rows = games::read_local_games_rows(c.settings.data_folder / "games.db", error);
  if (!games_rows) return c.fail(error);
  std::string text =
      nlohmann::json({{"korvan_backup", games::kBackupFormat}, {"store", "embedded"}}).dump() +
      "\n" + nlohmann::json({{"t", "tree"}, {"r", *tree}}).dump() + "\n";
  for (const auto& row : *games_rows) text += row.dump() + "\n";
  const std::filesystem::path partial = file.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    std::filesystem::permissions(
        partial, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    out << text;
    out.flush();
    if (!out) return c.fail("cannot write " + print_safely(partial.string()));
  }
  std::error_code ec;
  std::filesystem::rename(partial, file, ec);
  if (ec) return c.fail("cannot write " + print_safely(file.string()) + ": " + ec.message());
  c.out << "backed up the embedded store: the tree and " << games_rows->size() << " games rows\n";
  return 0;
}

int restore_embedded(Context& c, const std::filesystem::path& file, bool force) {
  std::ifstream in(file);
  if (!in) return c.fail("cannot read " + print_safely(file.string()), 2);
  std::string line;
  std::getline(in, line);
  const auto header = nlohmann::json::parse(line, nullptr, false);
  if (!header.is_object() || !header.contains("korvan_backup") ||
      !header["korvan_backup"].is_number_integer())
    return c.fail(print_safely(file.string()) + " is not a korvan-cloud backup", 2);
  if (header["korvan_backup"].get<int>() > games::kBackupFormat)
    return c.fail(print_safely(file.string()) + " is a backup of a newer format (" +
                      std::to_string(header["korvan_backup"].get<int>()) + ") than this tool reads",
                  2);
  if (header.value("store", "") != "embedded")
    return c.fail(print_safely(file.string()) +
                      " is a backup of a server: restore it with the server's address",
                  2);
  std::optional<std::vector<Write>> writes;
  std::vector<nlohmann::json> games_rows;
  while (std::getline(in, line)) {
    const auto row = nlohmann::json::parse(line, nullptr, false);
    const bool shaped = row.is_object() && row.contains("t") && row.contains("r");
    if (shaped && row["t"] == "tree") {
      writes = tree_writes(row["r"]);
      if (!writes) break;
    } else if (shaped && (row["t"] == "achievements" || row["t"] == "scores") &&
               row["r"].is_object()) {
      games_rows.push_back(row);
    } else {
      writes.reset();
      break;
    }
  }
  if (!writes) return c.fail(print_safely(file.string()) + " is damaged", 2);
  if (!c.data_folder()) return 1;
  // A game playing on the folder would write its own state over the
  // restored one: the folder's lock is taken (as a second game takes it)
  // and held until the end, so none starts meanwhile either.
  const std::filesystem::path lock_file = c.settings.data_folder / "korvan.lock";
  const int lock = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (lock < 0)
    return c.fail("cannot open " + print_safely(lock_file.string()) + ": " + std::strerror(errno));
  struct Closed {
    explicit Closed(int f) : fd(f) {}
    ~Closed() { close(fd); }
    Closed(const Closed&) = delete;
    Closed& operator=(const Closed&) = delete;
    int fd;
  };
  const Closed owned_lock(lock);
  if (flock(lock, LOCK_EX | LOCK_NB) != 0)
    return c.fail("a game is using the data folder " +
                  print_safely(c.settings.data_folder.string()) + " (korvan.lock); quit it first");
  std::optional<nlohmann::json> tree;
  std::string error;
  if (const int read = tree_json(c, tree)) return read;
  const auto held = games::read_local_games_rows(c.settings.data_folder / "games.db", error);
  if (!held) return c.fail(error);
  if (!force && ((tree->is_object() && !tree->empty()) || !held->empty()))
    return c.fail(
        "the data folder already holds a tree or games rows; restore --force replaces "
        "them");
  try {
    if (auto e = games::write_local_games_rows(c.settings.data_folder / "games.db", games_rows))
      return c.fail(*e);
  } catch (const nlohmann::json::exception&) {
    return c.fail(print_safely(file.string()) + " holds games rows of the wrong shape", 2);
  }
  const int wrote = write_tree(c, std::move(*writes));
  if (wrote == 0) c.out << "restored the tree and " << games_rows.size() << " games rows\n";
  return wrote;
}

int backup(Context& c, const Args& a) {
  const std::filesystem::path file = a.words[0];
  if (!c.on_server && c.games_server.empty()) return backup_embedded(c, file);
  if (!c.reach_servers()) return 2;
  std::string summary;
  if (auto error =
          games::backup_server(c.tree_server(), c.games_server, a.game_role, file, summary))
    return c.fail(*error);
  c.out << "backed up " << summary << " to " << print_safely(file.string()) << '\n';
  return 0;
}

int restore(Context& c, const Args& a) {
  const std::filesystem::path file = a.words[0];
  if (!c.on_server && c.games_server.empty()) return restore_embedded(c, file, a.flag);
  if (!c.reach_servers()) return 2;
  std::string summary;
  if (auto error = games::restore_server(c.tree_server(), c.games_server, a.game_role, file, a.flag,
                                         summary))
    return c.fail(*error);
  c.out << summary << '\n';
  return 0;
}

int prune(Context& c, const Args& a) {
  if (!c.on_server && c.games_server.empty())
    return c.fail("prune needs a PostgreSQL server's address (--database-url or --games-url)", 2);
  if (!c.reach_servers()) return 2;
  games::Pruned pruned;
  if (auto error = games::prune_server(c.tree_server(), c.games_server, a.days,
                                       a.audit_days > 0 ? a.audit_days : a.days, pruned))
    return c.fail(*error);
  c.out << "pruned " << counted(pruned.report_keys, "report key") << ", "
        << counted(pruned.write_keys, "write key") << " and "
        << counted(pruned.audit_rows, "audit row") << '\n';
  return 0;
}

// Each command: its name, what it takes, one line of help, its own
// arguments and options, and the function that runs it. Nothing is opened
// before the command line is read whole.
struct Command {
  const char* name;
  const char* synopsis;
  const char* help;
  void (*define)(CLI::App&, Args&);
  int (*run)(Context&, const Args&);
};

void words(CLI::App& app, Args& a, const char* names, int count, const char* what) {
  app.add_option(names, a.words, what)->required(count > 0)->expected(count < 0 ? -count : count);
}

const Command kCommands[] = {
    {"set-notification", "N TEXT", "set notification N (1, 2 or 3) to TEXT",
     [](CLI::App& app, Args& a) { words(app, a, "N TEXT", 2, "the notification and its text"); },
     set_notification},
    {"get", "PATH | KEY KEY...",
     "print the node at PATH ('/' between keys, '\\/' a slash inside a key, '\\\\' a "
     "backslash), or under these keys, each one key as it stands",
     [](CLI::App& app, Args& a) {
       app.add_option("PATH", a.words, "a path, or several keys")->required()->expected(1, 1000);
     },
     get},
    {"set", "PATH VALUE",
     "set the node at PATH: a whole number, a decimal number, true or false as such, anything "
     "else as text",
     [](CLI::App& app, Args& a) { words(app, a, "PATH VALUE", 2, "the node and its value"); }, set},
    {"delete", "PATH", "remove the node at PATH and everything below it",
     [](CLI::App& app, Args& a) { words(app, a, "PATH", 1, "the node"); }, remove},
    {"list-scores", "", "print every score record: user, player, score", [](CLI::App&, Args&) {},
     list_scores},
    {"send-message", "FROM BODY", "send a push message to every installation",
     [](CLI::App& app, Args& a) { words(app, a, "FROM BODY", 2, "the sender and the text"); },
     send_message},
    {"export", "", "print the whole tree as JSON", [](CLI::App&, Args&) {}, export_tree},
    {"import", "FILE", "replace the whole tree with FILE's JSON (as export prints it), in one step",
     [](CLI::App& app, Args& a) { words(app, a, "FILE", 1, "the JSON file"); }, import_tree},
    {"top", "[N]",
     "the leaderboard's first N rows (10): rank, player, seconds (the games store: --games-url, "
     "else the data folder's)",
     [](CLI::App& app, Args& a) {
       app.add_option("N", a.count, "rows (10)")->check(CLI::Range(1, 1000000));
     },
     top},
    {"init-server", "[GAME_ROLE OPERATOR_ROLE]",
     "on a PostgreSQL server, with the owner's address: the tables and the game's and the "
     "operator's login roles (korvan_game, korvan_operator), passwords from "
     "KORVAN_GAME_PASSWORD and KORVAN_OPERATOR_PASSWORD",
     [](CLI::App& app, Args& a) { app.add_option("ROLES", a.words, "the two roles' names"); },
     init_server},
    {"add-player", "NAME [GAME_ROLE] [--reset-password]",
     "a player's own login role in the game's group, password from KORVAN_PLAYER_PASSWORD or "
     "typed; an existing player only with --reset-password (which changes only the password)",
     [](CLI::App& app, Args& a) {
       app.add_option("NAME", a.words, "the player, and the group")->required()->expected(1, 2);
       app.add_flag("--reset-password", a.flag, "give an existing player a new password");
     },
     add_player},
    {"list-players", "[--game-role R]",
     "the players' roles: name, login, achievements, runs, verified best",
     [](CLI::App& app, Args& a) { app.add_option("--game-role", a.game_role, "the group"); },
     list_players},
    {"remove-player", "NAME --delete-rows | --keep-rows",
     "remove a player's login role; with --delete-rows their achievements, runs, scores and "
     "score records go too, with --keep-rows they stay",
     [](CLI::App& app, Args& a) {
       words(app, a, "NAME", 1, "the player");
       app.add_flag("--delete-rows", a.delete_rows, "remove their rows too");
       app.add_flag("--keep-rows", a.keep_rows, "keep their rows");
       app.add_option("--game-role", a.game_role, "the group");
     },
     remove_player},
    {"withdraw-score", "PLAYER --reason TEXT [--all]",
     "take back a player's verified best (--all: every verified run), the reason kept; the "
     "leaderboard shows their best run left",
     [](CLI::App& app, Args& a) {
       words(app, a, "PLAYER", 1, "the player");
       app.add_option("--reason", a.text, "why (kept with the run)")->required();
       app.add_flag("--all", a.flag, "every verified run of theirs");
     },
     withdraw_score},
    {"verify", "[--workers N] [--limit N] [--time-limit S] ...",
     "re-simulate pending submitted runs with the game's program, N at once; several verify "
     "processes may share the queue",
     [](CLI::App& app, Args& a) {
       app.add_option("--korvan", a.check.korvan, "the game's program (korvan beside this tool)");
       app.add_option("--limit", a.check.limit, "checks this run, at most (100)")
           ->check(CLI::Range(1, 100000000));
       app.add_option("--workers", a.check.workers, "checks at once (1)")
           ->check(CLI::Range(1, 256));
       app.add_option("--time-limit", a.time_limit, "the most seconds one check may take (60)")
           ->check(CLI::Range(0.1, 86400.0));
       app.add_option("--frame-cost-us", a.frame_cost_us,
                      "microseconds a claimed frame may take (200: a measured cost and margin)")
           ->check(CLI::Range(1, 1000000));
       app.add_option("--claim-timeout", a.claim_timeout,
                      "seconds a claim holds before another verifier may take the run (the time "
                      "limit and a minute)")
           ->check(CLI::Range(0.0, 86400.0));
       app.add_option("--attempts", a.check.attempts,
                      "checks without a verdict before a run is set aside as failed (3)")
           ->check(CLI::Range(1, 100));
       app.add_option("--retry-after", a.retry_after,
                      "seconds before a run without a verdict is tried again; doubles (60)")
           ->check(CLI::Range(0.0, 86400.0));
       app.add_option("--verifier", a.check.verifier, "this verifier's name (host:pid)");
     },
     verify},
    {"retry-failed", "[ID]", "return the failed submissions (or the one numbered ID) to pending",
     [](CLI::App& app, Args& a) {
       app.add_option("ID", a.words, "the submission")->expected(0, 1);
     },
     retry_failed},
    {"backup", "FILE",
     "write everything the server (or the embedded store) holds for the game to FILE, as it was "
     "at one moment; players' roles without passwords",
     [](CLI::App& app, Args& a) {
       words(app, a, "FILE", 1, "the backup");
       app.add_option("--game-role", a.game_role, "the players' group");
     },
     backup},
    {"restore", "FILE [--force]",
     "put a backup back: refused for a newer format and, unless --force, where the game's data "
     "already is; players come back without passwords",
     [](CLI::App& app, Args& a) {
       words(app, a, "FILE", 1, "the backup");
       app.add_flag("--force", a.flag, "replace what the server or the store holds");
       app.add_option("--game-role", a.game_role, "the players' group");
     },
     restore},
    {"prune", "--older-than DAYS [--audit-older-than DAYS]",
     "with the owner's address: delete the keys of reports and writes applied more than DAYS "
     "ago (at least 30) and the audit rows older than DAYS (or the audit's own age)",
     [](CLI::App& app, Args& a) {
       app.add_option("--older-than", a.days,
                      "days (at least 30: a game may still send a key again)")
           ->required()
           ->check(CLI::Range(games::kLeastKeyDays, 36500));
       app.add_option("--audit-older-than", a.audit_days, "days of audit kept (--older-than)")
           ->check(CLI::Range(1, 36500));
     },
     prune},
};

std::string make_usage() {
  std::string text =
      "usage: korvan-cloud [--data-dir DIR] [--database-url URL] [--games-url URL]\n"
      "                    [--config FILE] COMMAND ...\n"
      "       korvan-cloud --help | --version | COMMAND --help\n";
  for (const Command& command : kCommands) {
    text += std::string("  ") + command.name +
            (*command.synopsis ? std::string(" ") + command.synopsis : std::string()) + "\n";
    // The help line wrapped at 78 columns, indented under its command.
    std::string line = "     ";
    std::string_view help = command.help;
    while (!help.empty()) {
      const std::size_t space = help.find(' ');
      const std::string_view word = help.substr(0, space);
      if (line.size() + 1 + word.size() > 78) {
        text += line + "\n";
        line = "     ";
      }
      line += ' ';
      line += word;
      help = space == std::string_view::npos ? std::string_view() : help.substr(space + 1);
    }
    text += line + "\n";
  }
  text +=
      "The data folder, the database address and korvan.json are found as the game\n"
      "finds them: flag, then environment, then the configuration file, then the\n"
      "default. Exit codes: 0 done, 1 the database or a file failed or refused,\n"
      "2 bad usage or a server that cannot be reached.\n";
  return text;
}

}  // namespace

const char* operator_tool_usage() {
  static const std::string kUsage = make_usage();
  return kUsage.c_str();
}

int run_operator_tool(const OperatorToolSettings& settings, const std::vector<std::string>& rest,
                      std::ostream& out, std::ostream& err) {
  const auto usage_error = [&](const std::string& why) {
    err << "korvan-cloud: " << why << " (korvan-cloud --help lists the commands)\n";
    return 2;
  };
  if (rest.empty()) return usage_error("no command");
  const Command* command = nullptr;
  for (const Command& c : kCommands)
    if (rest[0] == c.name) command = &c;
  if (!command)
    return usage_error((rest[0].starts_with('-') ? "unknown flag \"" : "unknown command \"") +
                       print_safely(rest[0]) + "\"");

  // The command's own line, read whole before anything is opened.
  Args args;
  CLI::App app{command->help, std::string("korvan-cloud ") + command->name};
  command->define(app, args);
  std::vector<std::string> reversed(rest.rbegin(), rest.rend() - 1);
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "korvan-cloud " << command->name << ": " << print_safely(e.what()) << " (korvan-cloud "
        << command->name << " --help)\n";
    return 2;
  }

  Context context{settings, out, err, false, {}};
  const auto is_server = [&](const std::string& url) {
    return !url.empty() && resolve_database_url(url, settings.data_folder).kind ==
                               DatabaseLocation::Kind::PostgreSql;
  };
  context.on_server = is_server(settings.database_url);
  // The games tables live on the games service's server, else beside the
  // realtime database's.
  context.games_server = is_server(settings.games_url) ? settings.games_url
                         : context.on_server           ? settings.database_url
                                                       : std::string();
  return command->run(context, args);
}

}  // namespace services::cloud
