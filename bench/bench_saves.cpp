// What a frame costs when the game writes its stores: the real game scene
// with the stores the app gives it (preferences, games store and cloud
// database on files in a temporary data folder), timed frame by frame.
//
//   save   the run's end: the frame in which Save is pressed (the highscore
//          entry and the preferences written, the play-time and score reports
//          to the games service, the cloud record, and the change to the menu,
//          which writes the preferences through once more);
//   replay the save frame again with the run's replay ended inside it, as the
//          game did before it left that to the replay's writer (the save
//          case ends it behind the frame, as the game does now);
//   kills  a frame with many kill reports: K kills' bookkeeping
//          (enemy_death::count_kill, four achievement increments each; 50
//          unless told) run inside one frame of the running scene.
//
//   bench_saves [save|kills|replay|all] [--lock none|prefs|games|cloud] [--samples N]
//               [--kills K] [--hold S] [--highscores N]
//
// --highscores stores a table of N entries under "highscoreTable" before the
// first save (a table a player who saved every run for years has; the game
// never trims it), so each save appends to a table that size.
// --lock takes the named store's write lock from a second connection just
// before each timed frame and holds it for S seconds (3 unless told), as
// another process on the same data folder would; the benchmark waits for it
// to be let go before the next sample. A slow disk comes from the
// libkorvan_slow_fsync.so shim (bench/support/slow_fsync.c) in LD_PRELOAD,
// which delays every fsync and fdatasync by KORVAN_FSYNC_DELAY_MS (30 ms
// unless told) and, with KORVAN_WRITE_DELAY_MS, every write to a file; the
// benchmark says whether the shim is in and counts the syncs each frame made. scripts/bench.sh runs
// every case.
#include <dlfcn.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/stored_highscores.h"
#include "engine/core/main_thread.h"
#include "engine/core/plain_file.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/platform/desktop_application.h"
#include "engine/prefs/data_folder.h"
#include "engine/prefs/preferences.h"
#include "engine/replay/recorder.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/arena/enemy.h"
#include "game/core/game_config.h"
#include "game/core/highscore_saves.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/scenes/game_services.h"
#include "game/scenes/scenes.h"
#include "services/cloud/cloud_sdk.h"
#include "services/games/games_config.h"
#include "services/games/local_games_service.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// ---- the slow-disk shim, when it is in ----------------------------------------

struct SyncShim {
  long (*delay_ms)() = nullptr;
  long (*calls)() = nullptr;
  long (*write_delay_ms)() = nullptr;

  SyncShim() {
    write_delay_ms =
        reinterpret_cast<long (*)()>(dlsym(RTLD_DEFAULT, "korvan_slow_write_delay_ms"));
    delay_ms = reinterpret_cast<long (*)()>(dlsym(RTLD_DEFAULT, "korvan_slow_fsync_delay_ms"));
    calls = reinterpret_cast<long (*)()>(dlsym(RTLD_DEFAULT, "korvan_slow_fsync_calls"));
  }
  bool loaded() const { return delay_ms && calls; }
  long count() const { return calls ? calls() : 0; }
};

const SyncShim& shim() {
  static const SyncShim s;
  return s;
}

// ---- a second connection holding a store's write lock --------------------------

// Takes the write lock of the SQLite file `file` on a thread of its own and
// lets it go after `hold`. A write-ahead-log store is locked for writers only
// (its readers go on); a rollback-journal store keeps its readers but no
// writer gets in.
class StoreLock {
 public:
  StoreLock(const std::filesystem::path& file, std::chrono::milliseconds hold) {
    std::promise<bool> taken;
    auto ready = taken.get_future();
    holder_ = std::thread([file, hold, taken = std::move(taken)]() mutable {
      sqlite3* db = nullptr;
      bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
      if (ok) {
        sqlite3_busy_timeout(db, 10000);
        ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      }
      if (!ok)
        std::fprintf(stderr, "bench_saves: cannot lock %s: %s\n", file.c_str(),
                     db ? sqlite3_errmsg(db) : "no connection");
      taken.set_value(ok);
      if (ok) {
        std::this_thread::sleep_for(hold);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      }
      sqlite3_close(db);
    });
    if (!ready.get()) {
      holder_.join();
      std::exit(1);
    }
  }
  ~StoreLock() { holder_.join(); }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  std::thread holder_;
};

// ---- the game as the app wires it, minus the window and the sound device -------

class GameWithStores {
 public:
  // `endless_goals`: every incremental achievement's goal out of reach, so
  // that however many kills are counted each increment still writes.
  explicit GameWithStores(bool endless_goals = false)
      : prefs_(engine::preferences_file(folder_.path)) {
    engine_ = std::make_unique<engine::Engine>(time_);
    engine::Engine& e = *engine_;
    e.set_prefs(&prefs_);
    app_ = std::make_unique<engine::DesktopApplication>(folder_.path, true);
    e.set_application(app_.get());
    services::games::GamesConfig games_config = services::games::load_games_config(
        std::filesystem::path(KORVAN_SOURCE_DIR) / "game/config/games.json");
    if (endless_goals) {
      for (auto& a : games_config.achievements)
        if (a.kind == services::games::AchievementKind::Incremental) a.steps_to_unlock = 1 << 30;
    }
    games_ = std::make_unique<services::games::LocalGamesService>(
        folder_.path / "games.db", std::move(games_config), e.main_thread());
    games_->activate(services::games::ClientConfig{});
    games_->authenticate([](bool) {});
    cloud_ = std::make_unique<services::cloud::CloudSdk>(folder_.path, e.main_thread());
    config_.database_url = "sqlite:cloud_database.sqlite3";
    config_.invulnerable = true;
    game_services::provide(e, {games_.get(), cloud_.get(), &config_});
    game_services::bind_controls(e.input());
    // As the app does: every scene load first writes the preferences through,
    // and a run's replay ends as the game scene is left.
    e.scenes().on_load_begin = [this, &e](int) {
      e.save_prefs();
      end_replay();
    };
    scenes::register_all(e.scenes());
    e.ui().set_output_size({1080.0f, 1920.0f});
    e.on_present = [this] { presented_ = Clock::now(); };
    load_game();
  }

  // The scene's objects reach the services, so they go first.
  ~GameWithStores() {
    engine_.reset();
    recorder_.reset();
    finishing_.clear();
  }

  engine::Engine& engine() { return *engine_; }
  const std::filesystem::path& folder() const { return folder_.path; }

  std::filesystem::path store(const std::string& which) const {
    if (which == "prefs") return engine::preferences_file(folder_.path);
    if (which == "games") return folder_.path / "games.db";
    return folder_.path / "cloud_database.sqlite3";
  }

  // The run's replay as the app records it (RunRecording): a recorder fed
  // each frame's length; at the run's end its ending, digest and index line,
  // either behind the frame (as the game does) or in it (as it did).
  bool replay_in_frame = false;

  void load_game() {
    finishing_.clear();  // every earlier run's file is done by now
    engine_->scenes().load(names::scene::kGame);
    engine_->scenes().process(*engine_);
    engine::replay::Header h;
    h.build = "bench";
    h.setup = "{}";
    std::filesystem::create_directories(folder_.path / "replays");
    recorder_ = std::make_shared<engine::replay::Recorder>(
        folder_.path / "replays" / ("run-" + std::to_string(++runs_) + ".krpl"), h);
  }

  void end_replay() {
    if (!recorder_) return;
    engine::replay::Ending ending;
    ending.score = "2";
    ending.frames = recorder_->frames();
    const std::filesystem::path index = folder_.path / "replays" / "index.tsv";
    const std::string line = "2\tbench\t" + recorder_->file().filename().string() + "\t";
    if (replay_in_frame) {
      // As before: wait for the writer, read the file back, index it here.
      const std::string digest = recorder_->finish(ending);
      std::ifstream in(recorder_->file(), std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
      (void)engine::append_plain_file(index, line + digest + "\n");
    } else {
      recorder_->finish_behind(ending,
                               [index, line](std::string sha256, std::vector<std::uint8_t>&&) {
                                 (void)engine::append_plain_file(index, line + sha256 + "\n");
                               });
      finishing_.push_back(recorder_);
    }
    recorder_.reset();
  }

  // The turret's second hit, then Skip on the revive menu: the end panel
  // with the name field and Save shows, the clock stopped.
  void end_run() {
    auto* spawner = engine_->world().find_component<PlayerSpawner>(true);
    if (!spawner) {
      std::fprintf(stderr, "bench_saves: the scene has no PlayerSpawner\n");
      std::exit(1);
    }
    spawner->tryagain = false;
    spawner->Spawner();
    frame();
    find<engine::Button>("Skip").click();
    frame();
  }

  template <class T>
  T& find(const char* name) {
    engine::GameObject* o = engine_->world().find_by_name(name, true);
    T* c = o ? o->get<T>() : nullptr;
    if (!c) {
      std::fprintf(stderr, "bench_saves: the scene has no %s\n", name);
      std::exit(1);
    }
    return *c;
  }

  struct Timed {
    double total_ms;
    double to_present_ms;  // up to the end of drawing, before the scene change
    long syncs;
  };

  Timed frame() {
    time_.advance(1.0 / 60.0);
    const long syncs_before = shim().count();
    const auto t0 = Clock::now();
    presented_ = t0;
    engine_->frame();
    if (recorder_) recorder_->frame(1000);
    const auto t1 = Clock::now();
    return {millis(t1 - t0), millis(presented_ - t0), shim().count() - syncs_before};
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

 private:
  testing_support::TempFolder folder_{"korvan-saves"};
  engine::VirtualTimeSource time_;
  engine::Preferences prefs_;
  std::unique_ptr<engine::DesktopApplication> app_;
  std::unique_ptr<services::games::LocalGamesService> games_;
  std::unique_ptr<services::cloud::CloudSdk> cloud_;
  GameConfig config_;
  std::unique_ptr<engine::Engine> engine_;
  Clock::time_point presented_;
  std::shared_ptr<engine::replay::Recorder> recorder_;
  std::vector<std::shared_ptr<engine::replay::Recorder>> finishing_;
  int runs_ = 0;
};

// ---- figures -------------------------------------------------------------------

struct Summary {
  std::size_t count = 0;
  double p50 = 0, p99 = 0, max = 0;
};

Summary summarise(std::vector<double> v) {
  Summary s;
  s.count = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  s.p50 = at(0.50);
  s.p99 = at(0.99);
  s.max = v.back();
  return s;
}

struct Options {
  std::string scenario = "all";
  std::string lock = "none";
  int samples = -1;  // <0: the case's own
  int kills = 50;
  double hold_s = 3.0;
  std::size_t highscores = 0;  // entries stored before the first save; 0: the game's own
};

std::string condition(const Options& o) {
  std::string c = shim().loaded() ? "fsync +" + std::to_string(shim().delay_ms()) + " ms"
                                  : std::string("healthy disk");
  if (shim().write_delay_ms && shim().write_delay_ms() > 0)
    c += ", write +" + std::to_string(shim().write_delay_ms()) + " ms";
  if (o.lock != "none") c += ", " + o.lock + " locked";
  if (o.highscores > 0) c += ", " + std::to_string(o.highscores) + " scores";
  return c;
}

void row(const Options& o, const char* what, const std::vector<GameWithStores::Timed>& t,
         double GameWithStores::Timed::*field) {
  std::vector<double> v;
  double syncs = 0;
  for (const auto& s : t) {
    v.push_back(s.*field);
    syncs += static_cast<double>(s.syncs);
  }
  const Summary s = summarise(v);
  char synced[32] = "-";
  if (shim().loaded() && field == &GameWithStores::Timed::total_ms)
    std::snprintf(synced, sizeof synced, "%.1f", syncs / static_cast<double>(t.size()));
  std::printf("| %-34s | %-28s | %7zu | %10.3f | %10.3f | %10.3f | %7s |\n", what,
              condition(o).c_str(), s.count, s.p50, s.p99, s.max, synced);
  std::fflush(stdout);
}

// syncs: the fsync and fdatasync calls of every thread during the frame, per
// frame (known only with the shim in).
void header() {
  std::printf("| %-34s | %-28s | %7s | %10s | %10s | %10s | %7s |\n", "ms per frame", "condition",
              "frames", "p50", "p99", "max", "syncs");
  std::printf("|%s|%s|---------|------------|------------|------------|---------|\n",
              std::string(36, '-').c_str(), std::string(30, '-').c_str());
}

int samples_for(const Options& o, int healthy, int slow, int locked) {
  if (o.samples > 0) return o.samples;
  if (o.lock != "none") return locked;
  return shim().loaded() && shim().delay_ms() > 0 ? slow : healthy;
}

std::unique_ptr<StoreLock> maybe_lock(const Options& o, const GameWithStores& game) {
  if (o.lock == "none") return nullptr;
  const auto file = game.store(o.lock);
  // The cloud database's file is made on its worker thread.
  for (int wait = 0; wait < 200 && !std::filesystem::exists(file); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!std::filesystem::exists(file)) {
    std::fprintf(stderr, "bench_saves: the %s store %s is not there to lock\n", o.lock.c_str(),
                 file.c_str());
    std::exit(1);
  }
  return std::make_unique<StoreLock>(
      file, std::chrono::milliseconds(static_cast<long>(o.hold_s * 1000.0)));
}

// Each sample: the game scene, 2 s of play, the run's end (the revive menu
// skipped), a name typed, Save pressed; the timed frame is the one that saves
// and changes to the menu.
void save_case(const Options& o, bool replay_in_frame = false) {
  const int n = samples_for(o, 200, 40, 8);
  GameWithStores game;
  game.replay_in_frame = replay_in_frame;
  if (o.highscores > 0) {
    game.engine().prefs().set_string(names::pref::kHighscoreTable,
                                     bench_support::stored_highscores(o.highscores));
    game.engine().prefs().save();
  }
  std::vector<GameWithStores::Timed> saves, landings;
  for (int i = -1; i < n; ++i) {  // the first save, untimed, makes every store's file
    if (i >= 0) game.load_game();
    game.frames(120);
    game.end_run();
    game.find<engine::TextField>("NameField").text = "bench";
    std::unique_ptr<StoreLock> lock;
    if (i >= 0) lock = maybe_lock(o, game);
    game.find<engine::Button>("Save").click();
    const auto timed = game.frame();
    if (i >= 0) saves.push_back(timed);
    // The later frame in which the entry written behind lands in the store
    // (a large table's; a small one's lands in the save frame itself).
    const HighscoreSaves* behind = game.engine().world().find_component<HighscoreSaves>(true);
    for (int wait = 0; behind && behind->pending() && wait < 6000; ++wait) {
      const bool was_pending = behind->pending();
      const auto later = game.frame();
      if (i >= 0 && was_pending && !behind->pending()) landings.push_back(later);
      if (behind->pending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    lock.reset();  // waits for the lock to be let go
    game.frames(5);
  }
  if (game.engine().scenes().current() != names::scene::kMenu) {
    std::fprintf(stderr, "bench_saves: Save did not leave for the menu\n");
    std::exit(1);
  }
  if (replay_in_frame) {
    row(o, "save frame, replay ended in it", saves, &GameWithStores::Timed::total_ms);
    return;
  }
  row(o, "save frame", saves, &GameWithStores::Timed::total_ms);
  row(o, "  of which up to the scene change", saves, &GameWithStores::Timed::to_present_ms);
  if (!landings.empty())
    row(o, "frame the entry lands in (behind)", landings, &GameWithStores::Timed::total_ms);
}

// One run of the scene, its kill achievements' goals out of reach (a
// player's first thousand kills write every increment; so does every kill
// here). Each sample: 0.5 s of play, then the timed frame with `kills` kill
// reports. The games store's log is checkpointed as in a long run.
void kills_case(const Options& o) {
  const int n = samples_for(o, 200, 40, 8);
  GameWithStores game(true);
  engine::Engine& e = game.engine();
  engine::GameObject* ps = e.world().find_with_tag(names::tag::kRunController);
  enemy_death::count_kill(e, ps);  // makes the rows and the statements
  std::vector<GameWithStores::Timed> frames;
  for (int i = 0; i < n; ++i) {
    game.frames(30);
    std::unique_ptr<StoreLock> lock = maybe_lock(o, game);
    const int kills = o.kills;
    e.main_thread().post([&e, ps, kills] {
      for (int k = 0; k < kills; ++k) enemy_death::count_kill(e, ps);
    });
    frames.push_back(game.frame());
    lock.reset();
  }
  char what[64];
  std::snprintf(what, sizeof what, "frame with %d kill reports", o.kills);
  row(o, what, frames, &GameWithStores::Timed::total_ms);
}

Options parse(int argc, char** argv) {
  Options o;
  auto usage = [] {
    std::fprintf(stderr,
                 "usage: bench_saves [save|kills|replay|all] [--lock none|prefs|games|cloud] "
                 "[--samples N] [--kills K] [--hold S] [--highscores N]\n");
    std::exit(2);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--lock" && i + 1 < argc) {
      o.lock = argv[++i];
      if (o.lock != "none" && o.lock != "prefs" && o.lock != "games" && o.lock != "cloud") usage();
    } else if (a == "--samples" && i + 1 < argc) {
      o.samples = std::atoi(argv[++i]);
    } else if (a == "--kills" && i + 1 < argc) {
      o.kills = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--highscores" && i + 1 < argc) {
      o.highscores = static_cast<std::size_t>(std::max(0, std::atoi(argv[++i])));
    } else if (a == "--hold" && i + 1 < argc) {
      o.hold_s = std::max(0.0, std::atof(argv[++i]));
    } else if (a == "save" || a == "kills" || a == "replay" || a == "all") {
      o.scenario = a;
    } else {
      usage();
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse(argc, argv);
    if (o.lock != "none")
      std::printf("(the %s store's write lock is held %.1f s from just before each timed frame)\n",
                  o.lock.c_str(), o.hold_s);
    header();
    if (o.scenario == "save" || o.scenario == "all") save_case(o);
    if (o.scenario == "replay" || o.scenario == "all") save_case(o, true);
    if (o.scenario == "kills" || o.scenario == "all") kills_case(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_saves: %s\n", e.what());
    return 1;
  }
  return 0;
}
