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
//            notification nodes as the menu does, for --seconds; counted:
//            the statements that reached the server and were answered.
//
//   bench_server [--seconds S] [--clients N,N,...]
//
// The server: KORVAN_TEST_PG_URL (with KORVAN_PG_DIR when it is a
// scripts/pg-server.sh server, which this may stop, start and give room for
// more connections), else one started with scripts/pg-server.sh for the run.
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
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
int port_of(const std::string& url) {
  const auto at = url.find('@');
  const auto colon = url.find(':', at == std::string::npos ? 0 : at);
  if (colon == std::string::npos) die("no port in the server's address " + url);
  return std::atoi(url.c_str() + colon + 1);
}

std::string with_port(const std::string& url, int port) {
  const auto at = url.find('@');
  const auto colon = url.find(':', at);
  const auto slash = url.find('/', colon);
  return url.substr(0, colon + 1) + std::to_string(port) + url.substr(slash);
}

class Server {
 public:
  Server() {
    const char* url = std::getenv("KORVAN_TEST_PG_URL");
    const char* dir = std::getenv("KORVAN_PG_DIR");
    if (url && *url) {
      url_ = url;
      if (dir && *dir) dir_ = dir;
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
    }
    if (pclose(started) != 0 || url_.empty()) die("scripts/pg-server.sh start failed");
    owned_ = true;
  }
  ~Server() {
    if (owned_) (void)std::system(("bash " + kScript + " stop '" + dir_ + "' >/dev/null").c_str());
  }

  const std::string& url() const { return url_; }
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

 private:
  std::string url_, dir_;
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

// ---- a relay that holds every message to the server ------------------------------

// Listens on a loopback port of its own and relays each connection to the
// server; what the client sends waits `delay` before it is passed on (in
// order, without holding what comes after it any longer), the server's
// answers pass at once. So every statement is answered `delay` late.
class DelayRelay {
 public:
  DelayRelay(int target_port, std::chrono::milliseconds delay)
      : target_port_(target_port), delay_(delay) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      die("the relay cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~DelayRelay() {
    stopping_ = true;
    acceptor_.join();
    std::lock_guard lock(mutex_);
    for (auto& t : relays_) t.join();
    close(listener_);
  }
  int port() const { return port_; }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      relays_.emplace_back([this, client] { relay(client); });
    }
  }

  void relay(int client) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(target_port_));
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(client);
      close(server);
      return;
    }
    struct Held {
      Clock::time_point due;
      std::string bytes;
    };
    std::deque<Held> held;
    char buffer[65536];
    bool open = true;
    while (open && !stopping_) {
      int wait_ms = 50;
      if (!held.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - Clock::now());
        wait_ms = static_cast<int>(std::clamp<long>(left.count(), 0, 50));
      }
      pollfd ready[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      poll(ready, 2, wait_ms);
      if (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0)
          open = false;
        else
          held.push_back({Clock::now() + delay_, std::string(buffer, static_cast<std::size_t>(n))});
      }
      if (ready[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = read(server, buffer, sizeof buffer);
        if (n <= 0 || !send_all(client, buffer, static_cast<std::size_t>(n))) open = false;
      }
      while (open && !held.empty() && held.front().due <= Clock::now()) {
        if (!send_all(server, held.front().bytes.data(), held.front().bytes.size())) open = false;
        held.pop_front();
      }
    }
    close(client);
    close(server);
  }

  static bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  const int target_port_;
  const std::chrono::milliseconds delay_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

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
    DelayRelay relay(port_of(url), 200ms);
    const std::string slow = with_port(url, relay.port());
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

// Counts the reads the server answered, in all and for one game.
class CountingBackend final : public DatabaseBackend {
 public:
  CountingBackend(std::shared_ptr<DatabaseBackend> inner, std::atomic<long>& answered,
                  std::atomic<long>& own)
      : inner_(std::move(inner)), answered_(answered), own_(own) {}
  Task<void> write(std::vector<Write> writes) override { return inner_->write(std::move(writes)); }
  Task<DataSnapshot> read(Path path) override {
    auto task = inner_->read(std::move(path));
    task.continue_with([&answered = answered_, &own = own_](const Task<DataSnapshot>& done) {
      if (!done.is_completed()) return;
      ++answered;
      ++own;
    });
    return task;
  }
  std::uint64_t subscribe(Path path, std::function<void(const NodeChange&)> on_change) override {
    return inner_->subscribe(std::move(path), std::move(on_change));
  }
  void unsubscribe(std::uint64_t id) override { inner_->unsubscribe(id); }

 private:
  std::shared_ptr<DatabaseBackend> inner_;
  std::atomic<long>& answered_;
  std::atomic<long>& own_;
};

// One simulated game: its own connection and database, polled as the menu
// polls (n2 with the check listener made once, n1 with its listener, n3).
struct Client {
  Client(const std::string& url, std::atomic<long>& answered)
      : database(std::make_shared<CountingBackend>(std::make_shared<PostgresDatabaseBackend>(url),
                                                   answered, own_answered),
                 main_thread),
        n1(database.root_reference().child("n1")),
        n2(database.root_reference().child("n2")),
        n3(database.root_reference().child("n3")),
        check(database.root_reference().child("check")) {}

  void poll(std::atomic<long>& faulted) {
    const auto keep = [&faulted](const Task<DataSnapshot>& read) {
      read.continue_with([&faulted](const Task<DataSnapshot>& done) {
        if (done.is_faulted()) ++faulted;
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

void clients(const Server& server, const std::string& url, const std::vector<int>& counts,
             double seconds) {
  std::printf(
      "\n| clients | answered | polls/s | statements/s at the server | per client | polls faulted "
      "|\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const int n : counts) {
    server.make_room(n + 20);
    const int room = server.max_connections() - 10;
    if (n > room) {
      std::printf("| %d | not measured: the server takes %d connections | | | | |\n", n, room + 10);
      continue;
    }
    std::atomic<long> answered{0}, faulted{0};
    std::vector<std::unique_ptr<Client>> games;
    games.reserve(static_cast<std::size_t>(n));
    // Games come online fifty at a time, ten times a second.
    for (int i = 0; i < n; ++i) {
      games.push_back(std::make_unique<Client>(url, answered));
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
    answered = 0;
    for (auto& game : games) game->own_answered = 0;
    faulted = 0;
    const auto t0 = Clock::now();
    phase(seconds, true);
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    const double statements = static_cast<double>(answered.load()) / elapsed;
    const auto heard = std::count_if(games.begin(), games.end(),
                                     [](const auto& game) { return game->own_answered > 0; });
    std::printf("| %d | %ld | %.0f | %.0f | %.1f | %ld |\n", n, static_cast<long>(heard),
                static_cast<double>(polls.load()) / elapsed, statements, statements / n,
                faulted.load());
    std::fflush(stdout);
    games.clear();
  }
}

}  // namespace

int main(int argc, char** argv) try {
  double seconds = 5.0;
  std::vector<int> counts = {1, 100, 1000};
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--clients") == 0) {
      counts.clear();
      for (const char* p = argv[i + 1]; *p;) {
        counts.push_back(std::atoi(p));
        p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : p + std::strlen(p);
      }
    }
  }
  Server server;
  const std::string url = fresh_database(server);
  frames(server, url, seconds);
  clients(server, url, counts, seconds);
  query(server.url(),
        "DROP DATABASE IF EXISTS " + url.substr(url.rfind('/') + 1) + " WITH (FORCE)");
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench_server: %s\n", e.what());
  return 1;
}
