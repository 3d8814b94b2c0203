// The cloud database on a PostgreSQL server, seen from the game and from the
// server.
//
//   frames   the menu scene (its notification polls every frame, its
//            listeners) as the app wires it, its cloud
//            database on the server, run at 60 frames per second of the wall
//            clock for --seconds; each frame timed. Four servers: healthy;
//            slow (every message from the game to the server held 200 ms by
//            a relay in this process, so every statement answers 200 ms late);
//            hung (the server process of the menu's connection stopped with
//            SIGSTOP: nothing answers, the connection stays open); stopped
//            (the server halted after the menu connected).
//   clients  N simulated games (threads of this process, each with a
//            database and server connection of its own) polling the three
//            notification nodes as the menu does, for --seconds, straight to
//            the server and through pgbouncer; counted: the statements the
//            games sent, the server's CPU (its processes and the pooler's)
//            and the frames of a real menu polling beside them.
//
//   bench_server [--seconds S] [--clients N,N,...] [--through straight|pgbouncer]
//                [--frames no]
//
// The server: KORVAN_TEST_PG_URL (with KORVAN_PG_DIR when it is a
// scripts/pg-server.sh server, which this may stop, start and give room for
// more connections; KORVAN_TEST_PGBOUNCER_URL its pooler), else one started
// with scripts/pg-server.sh for the run.
#include <libpq-fe.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_game.h"
#include "engine/core/main_thread.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/desktop_application.h"
#include "engine/prefs/data_folder.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui_system.h"
#include "game/core/game_config.h"
#include "game/core/names.h"
#include "game/scenes/game_services.h"
#include "game/scenes/scenes.h"
#include "services/cloud/cloud_sdk.h"
#include "services/cloud/database.h"
#include "services/cloud/postgres_database_backend.h"
#include "services/games/games_config.h"
#include "services/games/local_games_service.h"
#include "tests/support/pg_relay.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace services::cloud;

const std::string kScript = std::string(KORVAN_SOURCE_DIR) + "/scripts/pg-server.sh";

// Ends the run: main reports it, and the server started for it is stopped
// on the way out.
[[noreturn]] void die(const std::string& why) {
  throw std::runtime_error(why);
}

// ---- the server ------------------------------------------------------------------

std::string query(const std::string& url, const std::string& statement) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (PQstatus(conn) != CONNECTION_OK) die(PQerrorMessage(conn));
  PGresult* result = PQexec(conn, statement.c_str());
  const auto status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    die(statement + ": " + PQresultErrorMessage(result));
  std::string value =
      status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
  PQclear(result);
  PQfinish(conn);
  return value;
}

std::string with_database(const std::string& url, const std::string& name) {
  return url.substr(0, url.rfind('/') + 1) + name;
}

// The port of "postgresql://user@127.0.0.1:PORT/db".
class Server {
 public:
  Server() {
    const char* url = std::getenv("KORVAN_TEST_PG_URL");
    const char* dir = std::getenv("KORVAN_PG_DIR");
    const char* pooler = std::getenv("KORVAN_TEST_PGBOUNCER_URL");
    if (url && *url) {
      url_ = url;
      if (dir && *dir) dir_ = dir;
      if (pooler && *pooler) pooler_url_ = pooler;
      return;
    }
    FILE* started = popen(("bash " + kScript + " start").c_str(), "r");
    if (!started) die("cannot run scripts/pg-server.sh");
    char line[512];
    while (fgets(line, sizeof line, started)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (text.starts_with("export KORVAN_TEST_PG_URL=")) url_ = text.substr(26);
      if (text.starts_with("export KORVAN_PG_DIR=")) dir_ = text.substr(21);
      if (text.starts_with("export KORVAN_TEST_PGBOUNCER_URL=")) pooler_url_ = text.substr(33);
    }
    if (pclose(started) != 0 || url_.empty()) die("scripts/pg-server.sh start failed");
    owned_ = true;
  }
  ~Server() {
    if (owned_) (void)std::system(("bash " + kScript + " stop '" + dir_ + "' >/dev/null").c_str());
  }

  const std::string& url() const { return url_; }
  // The same server through pgbouncer; empty without one.
  const std::string& pooler_url() const { return pooler_url_; }
  // A scripts/pg-server.sh server: it may be stopped and started.
  bool controlled() const { return !dir_.empty(); }
  void verb(const char* what) const {
    if (std::system(("bash " + kScript + " " + what + " '" + dir_ + "' >/dev/null").c_str()) != 0)
      die(std::string("scripts/pg-server.sh ") + what + " failed");
  }
  int max_connections() const { return std::atoi(query(url_, "SHOW max_connections").c_str()); }
  // Room for `n` connections, when the server is ours to restart.
  void make_room(int n) const {
    if (max_connections() >= n || !controlled()) return;
    query(url_, "ALTER SYSTEM SET max_connections = " + std::to_string(n));
    verb("halt");
    verb("resume");
  }

  // CPU time (clock ticks) of the server's processes and of its pooler, read
  // from /proc; -1 when the server is not ours to look at.
  long cpu_ticks() const {
    if (!controlled()) return -1;
    std::ifstream postmaster(dir_ + "/data/postmaster.pid");
    long server_pid = 0;
    postmaster >> server_pid;
    long pooler_pid = 0;
    std::ifstream(dir_ + "/pgbouncer.pid") >> pooler_pid;
    long ticks = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename();
      if (name.empty() || name[0] < '0' || name[0] > '9') continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      std::string state;
      long ppid = 0, skip = 0, utime = 0, stime = 0;
      rest >> state >> ppid;
      for (int i = 0; i < 9; ++i) rest >> skip;
      rest >> utime >> stime;
      const long pid = std::atol(name.c_str());
      if (pid == server_pid || ppid == server_pid || pid == pooler_pid) ticks += utime + stime;
    }
    return ticks;
  }

 private:
  std::string url_, dir_, pooler_url_;
  bool owned_ = false;
};

// A database of the benchmark's own, with the three notification texts.
std::string fresh_database(const Server& server) {
  const std::string name = "korvan_bench_server_" + std::to_string(getpid());
  query(server.url(), "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  query(server.url(), "CREATE DATABASE " + name);
  std::string url = with_database(server.url(), name);
  PostgresDatabaseBackend setup(url);
  auto done = setup.write({{{"n1"}, Value::text("Welcome, season 2")},
                           {{"n2"}, Value::integer(42)},
                           {{"n3"}, Value::text("Update 1.4 is out")},
                           {{"check"}, Value::integer(1)}});
  if (!done.wait_for(30s) || !done.is_completed()) die("cannot set up the benchmark's database");
  return url;
}

// ---- the menu, as the app wires it -----------------------------------------------

class Menu {
 public:
  explicit Menu(const std::string& database_url)
      : game_(bench_support::BenchGameOptions{.games_on_file = true,
                                              .prefs_on_file = true,
                                              .database_url = database_url,
                                              .folder_prefix = "korvan-bench-server"}) {
    game_.games().activate(services::games::ClientConfig{});
    game_.games().authenticate([](bool) {});
    engine::Engine& e = game_.engine();
    e.ui().set_output_size({1080.0f, 1920.0f});
    e.scenes().load(names::scene::kMenu);
    e.scenes().process(e);
  }

  // Frames at 60 per second of the wall clock for `seconds`; each one's
  // length in milliseconds.
  std::vector<double> run(double seconds) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(seconds * 70));
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto next = Clock::now();
    while (Clock::now() < end) {
      game_.time().advance(1.0 / 60.0);
      const auto t0 = Clock::now();
      game_.engine().frame();
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
    return times;
  }

 private:
  bench_support::BenchGame game_;
};

struct Summary {
  std::size_t count = 0;
  double p50 = 0, p99 = 0, max = 0;
};

Summary summarise(std::vector<double> v) {
  Summary s;
  s.count = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  s.p50 = at(0.50);
  s.p99 = at(0.99);
  s.max = v.back();
  return s;
}

// What one read on a connection of its own meets: its time in ms, or why
// it did not finish.
std::string one_read(const std::string& url) {
  PostgresDatabaseBackend backend(url);
  auto first = backend.read({"n1"});  // waits for the connection
  if (!first.wait_for(10s) || !first.is_completed()) return "fails";
  const auto t0 = Clock::now();
  auto timed = backend.read({"n1"});
  if (!timed.wait_for(10s) || !timed.is_completed()) return "fails";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms",
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  return text;
}

void frame_row(const char* server, const std::string& read, const std::vector<double>& times) {
  const Summary s = summarise(times);
  std::printf("| %-44s | %-10s | %6zu | %7.3f | %7.3f | %7.3f |\n", server, read.c_str(), s.count,
              s.p50, s.p99, s.max);
  std::fflush(stdout);
}

// The server processes serving the menu's connection.
std::vector<int> menu_processes(const std::string& url) {
  std::vector<int> pids;
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* result = PQexec(conn,
                            "SELECT pid FROM pg_stat_activity WHERE datname = current_database()"
                            " AND application_name = 'korvan'");
  if (PQresultStatus(result) == PGRES_TUPLES_OK)
    for (int r = 0; r < PQntuples(result); ++r) pids.push_back(std::atoi(PQgetvalue(result, r, 0)));
  PQclear(result);
  PQfinish(conn);
  return pids;
}

void frames(const Server& server, const std::string& url, double seconds) {
  std::printf("| %-44s | %-10s | %6s | %7s | %7s | %7s |\n", "menu frames, server", "a read",
              "frames", "p50 ms", "p99 ms", "max ms");
  std::printf("|%s|------------|--------|---------|---------|---------|\n",
              std::string(46, '-').c_str());
  {
    Menu menu(url);
    menu.run(1.0);  // connected, the listeners' first reads in
    frame_row("healthy", one_read(url), menu.run(seconds));
  }
  {
    // Every statement answered 200 ms late (tests/support/pg_relay.h).
    pg_test::PgRelay relay(url, 200ms);
    const std::string slow = relay.url();
    Menu menu(slow);
    menu.run(2.0);
    frame_row("slow (every statement 200 ms late)", one_read(slow), menu.run(seconds));
  }
  if (!server.controlled()) {
    std::printf("| stopped, hung: not measured (the server is not ours to stop) |\n");
    return;
  }
  {
    // The process serving the menu stops answering (stopped with SIGSTOP),
    // as a hung or overloaded server does; its connection stays open.
    Menu menu(url);
    menu.run(1.0);
    const auto pids = menu_processes(url);
    for (const int pid : pids) kill(pid, SIGSTOP);
    frame_row("hung (the menu's server process stopped)", "no answer", menu.run(seconds));
    for (const int pid : pids) kill(pid, SIGCONT);
  }
  {
    Menu menu(url);
    menu.run(1.0);
    server.verb("halt");
    frame_row("stopped (halted after the menu connected)", one_read(url), menu.run(seconds));
    server.verb("resume");
  }
}

// ---- many clients ----------------------------------------------------------------

// Counts the reads the server answered.
class CountingBackend final : public DatabaseBackend {
 public:
  CountingBackend(std::shared_ptr<DatabaseBackend> inner, std::atomic<long>& answered)
      : inner_(std::move(inner)), answered_(answered) {}
  Task<void> write(std::vector<Write> writes) override { return inner_->write(std::move(writes)); }
  Task<DataSnapshot> read(Path path) override {
    auto task = inner_->read(std::move(path));
    task.continue_with([&answered = answered_](const Task<DataSnapshot>& done) {
      if (done.is_completed()) ++answered;
    });
    return task;
  }
  std::uint64_t subscribe(Path path, std::function<void(const NodeChange&)> on_change) override {
    return inner_->subscribe(std::move(path), std::move(on_change));
  }
  void unsubscribe(std::uint64_t id) override { inner_->unsubscribe(id); }
  bool keeps_polled_nodes() const override { return inner_->keeps_polled_nodes(); }

 private:
  std::shared_ptr<DatabaseBackend> inner_;
  std::atomic<long>& answered_;
};

// One simulated game: its own connection and database, polled as the menu
// polls (n2 with the check listener made once, n1 with its listener, n3).
struct Client {
  Client(const std::string& url, std::atomic<long>& answered)
      : database(std::make_shared<CountingBackend>(std::make_shared<PostgresDatabaseBackend>(url),
                                                   answered),
                 main_thread),
        n1(database.root_reference().child("n1")),
        n2(database.root_reference().child("n2")),
        n3(database.root_reference().child("n3")),
        check(database.root_reference().child("check")) {}

  void poll(std::atomic<long>& faulted) {
    // Answered: by the server, or from a listener's copy of the node.
    const auto keep = [&faulted, this](const Task<DataSnapshot>& read) {
      read.continue_with([&faulted, this](const Task<DataSnapshot>& done) {
        if (done.is_faulted()) ++faulted;
        if (done.is_completed()) ++own_answered;
      });
    };
    keep(n2.get_value());
    if (!check_listener.active())
      check_listener = check.subscribe_value_changed([](const auto&) {});
    keep(n1.get_value());
    if (!n1_listener.active()) n1_listener = n1.subscribe_value_changed([](const auto&) {});
    keep(n3.get_value());
  }

  std::atomic<long> own_answered{0};
  engine::MainThreadQueue main_thread;
  Database database;
  DatabaseReference n1, n2, n3, check;
  Subscription check_listener, n1_listener;
};

void clients(const Server& server, const std::string& url, const std::string& pooled,
             const std::vector<int>& counts, double seconds, const std::string& only) {
  std::printf(
      "\n| clients | through | answered | polls/s | statements/s | per client | server CPU %% |"
      " menu p99 ms | polls faulted |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  std::vector<std::string> aims;  // for the page's table of aims, after the rows
  for (const bool pooler : {false, true}) {
    const std::string& target = pooler ? pooled : url;
    const char* through = pooler ? "pgbouncer" : "straight";
    if (!only.empty() && only != through) continue;
    for (const int n : counts) {
      if (pooler && target.empty()) {
        std::printf("| %d | %s | not measured: no pgbouncer (KORVAN_TEST_PGBOUNCER_URL) |||||||\n",
                    n, through);
        continue;
      }
      if (!pooler) {
        // Past a thousand straight connections the server's memory, not
        // the statements, is the limit: that is what the pooler is for.
        if (n > 1000) {
          std::printf(
              "| %d | %s | not measured: a server process per game (the pooler's rows) |||||||\n",
              n, through);
          continue;
        }
        server.make_room(n + 20);
        const int room = server.max_connections() - 10;
        if (n > room) {
          std::printf("| %d | %s | not measured: the server takes %d connections |||||||\n", n,
                      through, room + 10);
          continue;
        }
      }
      std::atomic<long> answered{0}, faulted{0};
      std::vector<std::unique_ptr<Client>> games;
      games.reserve(static_cast<std::size_t>(n));
      // Games come online fifty at a time, ten times a second.
      for (int i = 0; i < n; ++i) {
        games.push_back(std::make_unique<Client>(target, answered));
        if (i % 50 == 49) std::this_thread::sleep_for(100ms);
      }
      // A few threads drive the games: each frame of 1/60 s every game polls
      // once. The menu's clock stands at time scale 0, so no physics step
      // runs there and the frame's poll is the only one.
      const int drivers = std::min(n, 8);
      std::atomic<long> polls{0};
      const auto drive = [&](int first, double for_seconds, bool counting) {
        const auto start = Clock::now();
        auto next = start;
        while (Clock::now() - start < std::chrono::duration<double>(for_seconds)) {
          for (int i = first; i < n; i += drivers) {
            games[static_cast<std::size_t>(i)]->poll(faulted);
            games[static_cast<std::size_t>(i)]->main_thread.drain();
            if (counting) polls += 3;
          }
          next += std::chrono::microseconds(16667);
          std::this_thread::sleep_until(next);
        }
      };
      const auto phase = [&](double for_seconds, bool counting) {
        std::vector<std::thread> threads;
        threads.reserve(static_cast<std::size_t>(drivers));
        for (int d = 0; d < drivers; ++d) threads.emplace_back(drive, d, for_seconds, counting);
        for (auto& t : threads) t.join();
      };
      // Until every game is connected and polling: a second without a
      // faulted poll (reads fault at once while a connection is being made
      // again; a thousand at once can time out on a busy machine).
      for (int warm = 0; warm < 30; ++warm) {
        faulted = 0;
        phase(1.0, false);
        if (faulted == 0) break;
      }
      // A real menu beside them, on this thread, as a player's game would be.
      Menu menu(target);
      menu.run(1.0);
      answered = 0;
      for (auto& game : games) game->own_answered = 0;
      faulted = 0;
      const long cpu_before = server.cpu_ticks();
      const auto sent_before = PostgresDatabaseBackend::statements_sent();
      const auto t0 = Clock::now();
      std::thread load([&] { phase(seconds, true); });
      // Meanwhile each game ends a run a minute (its score record, under a
      // first key of its own) and the operator changes "n2" every 2 s.
      std::atomic<bool> writing{true};
      std::thread writes([&] {
        PostgresDatabaseBackend operator_tool(url);
        const auto every = std::chrono::microseconds(60'000'000 / n);
        auto next = Clock::now();
        auto edit_at = next;
        for (int i = 0; writing; i = (i + 1) % n) {
          auto& game = *games[static_cast<std::size_t>(i)];
          (void)game.database.root_reference()
              .child("player" + std::to_string(i))
              .child("Ann")
              .set_value(static_cast<float>(i % 977) / 10.0f);
          if (Clock::now() >= edit_at) {
            (void)operator_tool.write({{{"n2"}, Value::integer(i)}});
            edit_at += 2s;
          }
          next += every;
          std::this_thread::sleep_until(next);
        }
      });
      const Summary frames = summarise(menu.run(seconds));
      load.join();
      writing = false;
      writes.join();
      const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
      const double statements =
          static_cast<double>(PostgresDatabaseBackend::statements_sent() - sent_before) / elapsed;
      const long cpu_after = server.cpu_ticks();
      const auto heard = std::count_if(games.begin(), games.end(),
                                       [](const auto& game) { return game->own_answered > 0; });
      char cpu[32] = "not ours";
      if (cpu_before >= 0)
        std::snprintf(cpu, sizeof cpu, "%.1f",
                      100.0 * static_cast<double>(cpu_after - cpu_before) /
                          (static_cast<double>(sysconf(_SC_CLK_TCK)) * elapsed));
      const double per_game = statements / (n + 1);
      std::printf("| %d | %s | %ld | %.0f | %.0f | %.2f | %s | %.3f | %ld |\n", n, through,
                  static_cast<long>(heard), static_cast<double>(polls.load()) / elapsed, statements,
                  per_game, cpu, frames.p99, faulted.load());
      std::fflush(stdout);
      char line[256];
      std::snprintf(line, sizeof line,
                    "aim: statements a second per polling game, %d games %s | <= 10 | %.2f | %s", n,
                    through, per_game, per_game <= 10.0 ? "met" : "missed");
      aims.emplace_back(line);
      std::snprintf(
          line, sizeof line,
          "aim: the menu's frame p99 beside %d polling games %s | <= 16.7 ms | %.3f ms | %s", n,
          through, frames.p99, frames.p99 <= 16.7 ? "met" : "missed");
      aims.emplace_back(line);
      games.clear();
    }
  }
  for (const auto& aim : aims) std::printf("%s\n", aim.c_str());
}

}  // namespace

int main(int argc, char** argv) try {
  double seconds = 5.0;
  std::vector<int> counts = {100, 1000, 5000};
  std::string through;  // "straight" or "pgbouncer": only those rows
  bool with_frames = true;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--through") == 0) through = argv[i + 1];
    if (std::strcmp(argv[i], "--frames") == 0) with_frames = std::strcmp(argv[i + 1], "no") != 0;
    if (std::strcmp(argv[i], "--clients") == 0) {
      counts.clear();
      for (const char* p = argv[i + 1]; *p;) {
        counts.push_back(std::atoi(p));
        p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : p + std::strlen(p);
      }
    }
  }
  // Every game is a connection, and some a listener's too.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  Server server;
  const std::string url = fresh_database(server);
  const std::string pooled =
      server.pooler_url().empty()
          ? std::string()
          : with_database(server.pooler_url(), url.substr(url.rfind('/') + 1));
  if (with_frames) frames(server, url, seconds);
  clients(server, url, pooled, counts, seconds, through);
  query(server.url(),
        "DROP DATABASE IF EXISTS " + url.substr(url.rfind('/') + 1) + " WITH (FORCE)");
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_server: %s\n", e.what());
  return 1;
}
