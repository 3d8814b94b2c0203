// Replays timed and weighed from the outside: the game records a run of
// five minutes headless (turning, firing, the power-ups, a controller, the
// pause menu and focus changes, again and again), then `korvan
// --verify-replay` plays it through as fast as it goes.
//   verification   wall time of --verify-replay on the five-minute run, on a
//                  one-second run (the start-up and the scene's build), and
//                  the difference: the simulation's speed as × real time
//   size           the recorded file per minute of play, and the format's size
//                  for a window's uneven frames (60 Hz read in whole
//                  milliseconds, 16 or 17 ms, with a late frame now and then)
//                  with a person's rate of input
//   bench_replay [--korvan PATH] [--trials N] [--minutes M]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/replay/replay_format.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace rp = engine::replay;
using Clock = std::chrono::steady_clock;

// Runs `args` with its output thrown away; the exit code, or -1.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// Records `seconds` of play with every kind of input into `folder`; returns
// the replay file.
fs::path record(const fs::path& korvan, const fs::path& folder, double seconds) {
  std::string script;
  const std::string block =
      "keydown Left\nadvance 1\nkeyup Left\nkey Space\nhold TurnRight\nadvance 0.7\n"
      "release TurnRight\ntap Fire\npad axis 1\nadvance 0.5\npad axis 0\npad A\nkey U\n"
      "advance 2\nkey L\nfocus lost\nadvance 0.4\nfocus gained\nkey Escape\nadvance 0.3\n"
      "key Escape\nkey K\n";
  const double block_seconds = 4.9;
  double left = seconds;
  for (; left >= block_seconds; left -= block_seconds) script += block;
  script += "advance " + std::to_string(left) + "\n";
  std::ofstream(folder / "script.txt") << script;
  const int code = run({korvan.string(), "--headless", "--no-draw", "--dev", "--invulnerable",
                        "--scene", "2", "--seed", "5", "--data-dir", (folder / "data").string(),
                        "--script", (folder / "script.txt").string()});
  if (code != 0) return {};
  for (const auto& e : fs::directory_iterator(folder / "data" / "replays"))
    if (e.path().extension() == ".krpl") return e.path();
  return {};
}

double verify_ms(const fs::path& korvan, const fs::path& file, int trials, bool& ok) {
  std::vector<double> ms;
  for (int i = 0; i < trials; ++i) {
    const auto t0 = Clock::now();
    // The recording plays in development mode (invulnerable, so it lasts the
    // five minutes), which a verification refuses unless told otherwise: the
    // simulation checked is the same.
    ok = run({korvan.string(), "--verify-replay", file.string(), "--any-setup"}) == 0 && ok;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return median(ms);
}

// A minute of a window's frames with a person's input, as the format
// writes it.
std::size_t window_minute_bytes() {
  rp::Replay r;
  r.header.build = "korvan bench";
  r.header.setup = std::string(600, 'x');  // about what settings and stored values take
  std::mt19937 rng(3);
  double owed = 0;
  for (int i = 0; i < 3600; ++i) {
    owed += 1000.0 / 60.0;
    int ms = static_cast<int>(owed);
    if (rng() % 200 == 0) ms += 5 + static_cast<int>(rng() % 20);  // a late frame
    owed -= ms;
    if (owed < -50) owed = 0;
    rp::Frame f;
    f.delta_ticks = static_cast<std::uint32_t>(std::max(0, ms) * 60);
    f.first_event = static_cast<std::uint32_t>(r.events.size());
    // About four presses and releases a second.
    if (rng() % 15 == 0) {
      r.events.push_back({rp::Event::Type::Key, static_cast<int>(rng() % 40), 1, 0, 0, {}});
      f.event_count = 1;
    }
    if ((i + 1) % rp::kDigestEvery == 0) f.digest = rng();
    r.frames.push_back(f);
  }
  r.ending = rp::Ending{"60.00", 10, 3600, "Ann", 1};
  return rp::write_replay(r).size();
}

}  // namespace

int main(int argc, char** argv) {
  fs::path korvan;
  int trials = 5;
  double minutes = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--korvan" && i + 1 < argc)
      korvan = argv[++i];
    else if (a == "--trials" && i + 1 < argc)
      trials = std::max(1, std::atoi(argv[++i]));
    else if (a == "--minutes" && i + 1 < argc)
      minutes = std::max(0.1, std::atof(argv[++i]));
    else {
      std::fprintf(stderr, "usage: bench_replay [--korvan PATH] [--trials N] [--minutes M]\n");
      return 2;
    }
  }
  if (korvan.empty()) {
    std::error_code ec;
    korvan = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "korvan";
  }
  if (access(korvan.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_replay: no game at %s (give --korvan PATH)\n", korvan.c_str());
    return 2;
  }
  testing_support::TempFolder long_run("korvan-bench-replay"), short_run("korvan-bench-replay");
  const double seconds = minutes * 60;
  const fs::path file = record(korvan, long_run.path, seconds);
  const fs::path tiny = record(korvan, short_run.path, 1.0);
  if (file.empty() || tiny.empty()) {
    std::fprintf(stderr, "bench_replay: the recording run failed\n");
    return 1;
  }
  bool ok = true;
  const double full = verify_ms(korvan, file, trials, ok);
  const double base = verify_ms(korvan, tiny, trials, ok);
  const double sim = std::max(1e-3, full - base);

  std::printf("### Verification (median of %d)\n\n", trials);
  std::printf("| replay | wall ms | × real time |\n|---|---:|---:|\n");
  std::printf("| %.1f minutes of play | %.0f | %.0f |\n", minutes, full, seconds * 1000 / full);
  std::printf("| one second (start-up and the scene's build) | %.0f | |\n", base);
  std::printf("| the simulation alone (the difference) | %.0f | %.0f |\n\n", sim,
              (seconds - 1.0) * 1000 / sim);
  const auto size = static_cast<double>(fs::file_size(file));
  std::printf("### Size\n\n| recording | bytes | bytes per minute |\n|---|---:|---:|\n");
  std::printf("| headless, %.1f minutes, every kind of input | %.0f | %.0f |\n", minutes, size,
              size / minutes);
  const auto window = static_cast<double>(window_minute_bytes());
  std::printf("| a window's frames (16/17 ms, late ones), 4 inputs a second | %.0f | %.0f |\n",
              window, window);
  std::printf(
      "\naim: `--verify-replay` of a %.0f-minute replay, start-up included | >= 1,500x real time | "
      "%.0fx (%.0f ms) | %s\n",
      minutes, seconds * 1000 / full, full, seconds * 1000 / full >= 1500.0 ? "met" : "missed");
  if (!ok) std::printf("\n- a verification did not exit 0\n");
  return ok ? 0 : 1;
}
