// The game executable timed from the outside, as a player or a soak job
// starts it:
//   five-minutes  `korvan --headless --dev --invulnerable --no-draw --scene 2
//                 --frames 18000`: 300 s of play at 60 frames per second;
//                 how much faster than real time does it run?
//   first-frame   `korvan --headless --frames 1 --scene 0`: process start to
//                 exit after the first drawn frame, with a new and with an
//                 existing data folder;
//   window        the window mode under a virtual X server (Xvfb): process
//                 start to the first frame on screen, seen by watching the
//                 server's framebuffer file until a pixel turns non-black.
//                 Skipped, saying so, when Xvfb is not installed.
//
//   bench_startup [five-minutes|first-frame|window|all] [--korvan PATH] [--trials N]
//
// Without --korvan the game is looked for beside this build's bench folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The conversion to a double-based duration keeps the fraction, so runs shorter than a millisecond
// don't round to 0.
double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// In milliseconds. The zeros are what a table shows when there were no samples.
struct Summary {
  double p50 = 0, min = 0, max = 0;
};

// Takes a copy because sorting reorders it. The p50 is the element at size / 2: the third smallest
// of 5 runs, or the eleventh smallest of 20, with no averaging of the middle pair.
Summary summarise(std::vector<double> v) {
  Summary s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.p50 = v[v.size() / 2];
  s.min = v.front();
  s.max = v.back();
  return s;
}

// A data folder of its own, removed afterwards.
using testing_support::TempFolder;

// Starts `args` with its output thrown away; `display` set means DISPLAY=:n.
pid_t spawn(const std::vector<std::string>& args, std::optional<int> display = std::nullopt) {
  std::vector<char*> argv;
  // These pointers borrow the strings in args, which outlive the execv below. The const_cast only
  // satisfies execv's signature, as the strings are not written to.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char display_value[16] = "";
  if (display) std::snprintf(display_value, sizeof display_value, ":%d", *display);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Set in the child only, so the benchmark's own environment stays as it was.
    if (display) setenv("DISPLAY", display_value, 1);
    // No PATH search happens here, so args[0] has to be a usable path. execv returns only on
    // failure; 127 then reaches the parent as an unclean exit, and _exit skips the atexit handlers
    // and stdio buffers copied from the parent.
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// status is the raw wait status, not the exit code: an exit with code 1 is stored as 256 on Linux.
struct Finished {
  int status = 0;
  double cpu_ms = 0;
  long max_rss_kib = 0;
};

// Blocks until the child ends. wait4 reports the usage of this one child, where getrusage with
// RUSAGE_CHILDREN would mix in the earlier trials.
Finished wait_for(pid_t pid) {
  Finished f;
  rusage usage{};
  if (wait4(pid, &f.status, 0, &usage) < 0) std::perror("wait4");
  // Seconds and microseconds are both brought to milliseconds: 2 s and 500,000 us give 2000 + 500
  // = 2500.
  f.cpu_ms = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
  f.max_rss_kib = usage.ru_maxrss;
  return f;
}

// WEXITSTATUS means something only after a normal exit, hence the order. Death by a signal counts
// as a failure too.
bool exited_cleanly(const Finished& f) {
  return WIFEXITED(f.status) && WEXITSTATUS(f.status) == 0;
}

// Asks the game to quit as a desktop does, and insists after a while.
Finished stop(pid_t pid) {
  kill(pid, SIGTERM);
  // 500 polls 10 ms apart give the game about 5 s to leave by itself.
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    rusage usage{};
    // With WNOHANG this returns 0 while the child still runs, and its pid once it has ended and
    // been reaped.
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      Finished f;
      // Only the status is filled in on this path; the CPU time and memory fields stay 0.
      f.status = status;
      return f;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SIGKILL can't be caught or ignored, so the blocking wait that follows comes to an end.
  kill(pid, SIGKILL);
  return wait_for(pid);
}

// A folder in memory where the machine has one (/dev/shm), as the
// verifier's own temporary folder is: the start of a run makes three stores
// and syncs them, and a disk that other work shares would put its own
// latency into a figure about the game.
struct MemoryFolder {
  fs::path path;
  MemoryFolder() {
    std::string pattern = "/dev/shm/korvan-bench-XXXXXX";
    if (access("/dev/shm", W_OK) == 0 && mkdtemp(pattern.data())) {
      path = pattern;
    } else {
      fallback = std::make_unique<TempFolder>();
      path = fallback->path;
    }
  }
  ~MemoryFolder() {
    std::error_code ignored;
    if (!fallback) fs::remove_all(path, ignored);
  }
  MemoryFolder(const MemoryFolder&) = delete;
  MemoryFolder& operator=(const MemoryFolder&) = delete;
  std::unique_ptr<TempFolder> fallback;
};

int five_minutes(const fs::path& korvan, int trials) {
  std::vector<double> wall, cpu;
  long rss = 0;
  for (int i = 0; i < trials; ++i) {
    MemoryFolder data;
    const auto t0 = Clock::now();
    const pid_t pid =
        spawn({korvan.string(), "--headless", "--dev", "--invulnerable", "--no-draw", "--scene",
               "2", "--frames", "18000", "--data-dir", data.path.string()});
    const Finished f = wait_for(pid);
    wall.push_back(millis(Clock::now() - t0));
    if (!exited_cleanly(f)) {
      std::fprintf(stderr, "bench_startup: the five-minute run failed (status %d)\n", f.status);
      return 1;
    }
    cpu.push_back(f.cpu_ms);
    rss = std::max(rss, f.max_rss_kib);
  }
  const Summary w = summarise(wall), c = summarise(cpu);
  std::printf("\nfive minutes of play headless, not drawn (18,000 frames), %d runs\n\n", trials);
  std::printf("| %-28s | %9s | %9s | %9s |\n", "", "p50", "min", "max");
  std::printf("|------------------------------|-----------|-----------|-----------|\n");
  std::printf("| %-28s | %9.0f | %9.0f | %9.0f |\n", "wall time (ms)", w.p50, w.min, w.max);
  std::printf("| %-28s | %9.0f | %9.0f | %9.0f |\n", "CPU time, user + system (ms)", c.p50, c.min,
              c.max);
  std::printf("| %-28s | %9.0f | %9.0f | %9.0f |\n", "simulated / wall time", 300e3 / w.p50,
              300e3 / w.max, 300e3 / w.min);
  std::printf("\n- peak resident memory %.1f MiB\n", static_cast<double>(rss) / 1024.0);
  std::printf(
      "\naim: five minutes of play headless, not drawn (`--no-draw`), start-up included | >= "
      "1,500x real time | %.0fx (wall %.0f ms, CPU %.0f ms) | %s\n",
      300e3 / w.p50, w.p50, c.p50, 300e3 / w.p50 >= 1500.0 ? "met" : "missed");
  return 0;
}

int first_frame(const fs::path& korvan, int trials) {
  std::printf("\nstart to exit after the first drawn frame, headless (540x960), %d runs each\n\n",
              trials);
  std::printf("| %-34s | %9s | %9s | %9s |\n", "wall time (ms)", "p50", "min", "max");
  std::printf("|------------------------------------|-----------|-----------|-----------|\n");
  long rss = 0;
  // Pass 0 times starts with a new folder per trial, pass 1 starts that share one folder filled
  // beforehand. The memory peak covers both passes.
  for (int pass = 0; pass < 2; ++pass) {
    const bool fresh = pass == 0;
    TempFolder kept;
    if (!fresh) {
      // A first start fills the folder; the timed ones find it there.
      wait_for(spawn({korvan.string(), "--headless", "--frames", "1", "--scene", "0", "--data-dir",
                      kept.path.string()}));
    }
    std::vector<double> wall;
    for (int i = 0; i < trials; ++i) {
      TempFolder own;
      const fs::path& data = fresh ? own.path : kept.path;
      const auto t0 = Clock::now();
      const Finished f = wait_for(spawn({korvan.string(), "--headless", "--frames", "1", "--scene",
                                         "0", "--data-dir", data.string()}));
      wall.push_back(millis(Clock::now() - t0));
      if (!exited_cleanly(f)) {
        std::fprintf(stderr, "bench_startup: the headless start failed (status %d)\n", f.status);
        return 1;
      }
      rss = std::max(rss, f.max_rss_kib);
    }
    const Summary s = summarise(wall);
    std::printf("| %-34s | %9.1f | %9.1f | %9.1f |\n",
                fresh ? "new data folder" : "existing data folder", s.p50, s.min, s.max);
  }
  std::printf("\n- peak resident memory %.1f MiB\n", static_cast<double>(rss) / 1024.0);
  return 0;
}

// ---- window mode under Xvfb ----------------------------------------------------

std::optional<fs::path> find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // The <= lets an empty last entry be tried: for "/usr/bin:" start reaches 9, the length, and
  // substr gives "". The candidate is then the bare name, looked up in the current directory.
  while (start <= dirs.size()) {
    // Without a further colon, find returns npos, the largest size_t, and min cuts it to the end
    // of the string.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// The virtual X server, its screen mapped as an XWD file we can read.
class VirtualDisplay {
 public:
  // Blocks until the server reports its display number or closes the pipe. Failures are left for
  // ok() to tell: display_ stays -1 or pixels_ stays null.
  VirtualDisplay(const fs::path& xvfb, int width, int height) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(ready[1]);
      const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
      // The pipe's write end survives the exec, and its number goes to -displayfd. -br gives the
      // black background that any_lit() relies on, and -noreset keeps the server from resetting
      // when the game of one trial disconnects.
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
            "-fbdir", folder_.path.c_str(), "-nolisten", "tcp", "-br", "-noreset",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // While the parent held this end open, a server that died early would never cause end of file,
    // and the read below would hang.
    close(ready[1]);
    // Xvfb writes its display number once it accepts clients.
    char buffer[16] = {};
    std::size_t got = 0;
    // The number may arrive in pieces, so reading goes on to the newline. At most 15 bytes are
    // taken, which leaves a zero at the end for atoi.
    while (got < sizeof buffer - 1) {
      const ssize_t n = read(ready[0], buffer + got, sizeof buffer - 1 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (std::memchr(buffer, '\n', got)) break;
    }
    close(ready[0]);
    if (got == 0) return;
    display_ = std::atoi(buffer);
    map_screen();
  }

  ~VirtualDisplay() {
    if (map_) munmap(map_, map_size_);
    // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Reaps the server, so it has ended before folder_ is removed.
      waitpid(pid_, nullptr, 0);
    }
  }

  bool ok() const { return display_ >= 0 && pixels_ != nullptr; }
  int display() const { return display_; }

  // Needs ok() to be true. Any non-zero byte counts as lit, and the scan stops at the first one.
  bool any_lit() const {
    // Whole words first; the rest is a few bytes at most.
    const std::size_t words = pixel_bytes_ / sizeof(std::uint64_t);
    // The server process writes this memory, so volatile makes each call load it afresh.
    const auto* w = reinterpret_cast<const volatile std::uint64_t*>(pixels_);
    for (std::size_t i = 0; i < words; ++i) {
      if (w[i]) return true;
    }
    // With 20 bytes, for example, the loop above covers two words and this one bytes 16 to 19.
    for (std::size_t i = words * sizeof(std::uint64_t); i < pixel_bytes_; ++i) {
      if (pixels_[i]) return true;
    }
    return false;
  }

 private:
  // Gives the same value whatever the host's byte order: 00 00 08 70 becomes 2160. Widening before
  // the shift keeps a high first byte out of an int's sign bit.
  static std::uint32_t big_endian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
  }

  // Every early return leaves pixels_ null, so ok() stays false.
  void map_screen() {
    const fs::path file = folder_.path / "Xvfb_screen0";
    const int fd = open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    struct stat st {};
    fstat(fd, &st);
    map_size_ = static_cast<std::size_t>(st.st_size);
    // MAP_SHARED makes the server's later drawing visible here, so one mapping serves all trials.
    // It also outlives the close of the descriptor.
    void* m = mmap(nullptr, map_size_, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (m == MAP_FAILED) return;
    // Stored before the size check, so the destructor unmaps it even when the header is turned
    // down.
    map_ = m;
    // An XWD header (big-endian words), the colour map, then the pixels.
    const auto* h = static_cast<const unsigned char*>(m);
    const std::uint32_t header_size = big_endian(h);
    // Header fields are counted in 4-byte words, so word 12 starts at byte 48.
    const std::uint32_t bytes_per_line = big_endian(h + 12 * 4);
    const std::uint32_t colours = big_endian(h + 19 * 4);
    const std::uint32_t height = big_endian(h + 5 * 4);
    // A colour entry takes 12 bytes. A 160-byte header with 256 colours would put the pixels at
    // 160 + 3072 = 3232.
    const std::size_t offset = header_size + colours * 12u;
    const std::size_t bytes = static_cast<std::size_t>(bytes_per_line) * height;
    // Keeps any_lit() from reading past the end of the mapping.
    if (offset + bytes > map_size_) return;
    pixels_ = static_cast<const unsigned char*>(m) + offset;
    pixel_bytes_ = bytes;
  }

  // Declared first, so it exists before the constructor starts the server in it and is removed
  // after the destructor has stopped that server.
  TempFolder folder_;
  pid_t pid_ = -1;
  int display_ = -1;
  void* map_ = nullptr;
  std::size_t map_size_ = 0;
  const unsigned char* pixels_ = nullptr;
  std::size_t pixel_bytes_ = 0;
};

// One server serves all trials. A skip returns 0, so a machine without Xvfb doesn't fail the whole
// benchmark.
int window(const fs::path& korvan, int trials) {
  const auto xvfb = find_program("Xvfb");
  if (!xvfb) {
    std::printf("\nwindow mode: skipped, Xvfb is not installed\n");
    return 0;
  }
  VirtualDisplay screen(*xvfb, 540, 960);
  if (!screen.ok()) {
    std::printf(
        "\nwindow mode: skipped, Xvfb did not start or its framebuffer could not be read\n");
    return 0;
  }
  // A lit pixel ends the timing, so a screen lit from the start would make every trial look
  // instant.
  if (screen.any_lit()) {
    std::printf("\nwindow mode: skipped, the virtual screen is not black before the game starts\n");
    return 0;
  }
  std::vector<double> first;
  int missed = 0;
  for (int i = 0; i < trials; ++i) {
    TempFolder data;
    const auto t0 = Clock::now();
    const pid_t pid =
        spawn({korvan.string(), "--mute", "--scene", "0", "--data-dir", data.path.string()},
              screen.display());
    bool seen = false, gone = false;
    while (Clock::now() - t0 < std::chrono::seconds(10)) {
      // Looked at before the exit check, so a game that draws and then quits still counts if its
      // picture is up.
      if (screen.any_lit()) {
        seen = true;
        break;
      }
      // This also reaps the child. Its pid may then be reused, so gone keeps stop() from
      // signalling it.
      if (waitpid(pid, nullptr, WNOHANG) == pid) {  // it gave up
        gone = true;
        break;
      }
      // The pause and the scan itself limit how finely the first frame can be timed.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Taken before stop(), which may need several seconds.
    const auto t1 = Clock::now();
    if (!gone) stop(pid);
    if (seen)
      first.push_back(millis(t1 - t0));
    else
      ++missed;
    // The window is gone once the screen is black again.
    const auto wait0 = Clock::now();
    // Otherwise the next trial could take this window's last pixels for its own first frame. The
    // wait gives up after 3 s.
    while (screen.any_lit() && Clock::now() - wait0 < std::chrono::seconds(3)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::printf("\nstart to the first frame on screen, window mode under Xvfb (540x960), %d runs\n\n",
              trials);
  std::printf("| %-34s | %9s | %9s | %9s |\n", "wall time (ms)", "p50", "min", "max");
  std::printf("|------------------------------------|-----------|-----------|-----------|\n");
  const Summary s = summarise(first);
  std::printf("| %-34s | %9.1f | %9.1f | %9.1f |\n", "new data folder", s.p50, s.min, s.max);
  if (missed) std::printf("\n- %d runs showed nothing within 10 s\n", missed);
  // Some missed runs are only reported; the scenario fails when no run showed anything.
  return missed == trials ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenario = "all";
  fs::path korvan;
  // 0 means the scenario's own default. atoi also gives 0 for text that isn't a number, and
  // negative counts fall back the same way.
  int trials = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last without its value matches no branch and ends in the usage text.
    if (a == "--korvan" && i + 1 < argc)
      korvan = argv[++i];
    else if (a == "--trials" && i + 1 < argc)
      trials = std::atoi(argv[++i]);
    else if (a == "five-minutes" || a == "first-frame" || a == "window" || a == "all")
      scenario = a;
    else {
      std::fprintf(stderr,
                   "usage: bench_startup [five-minutes|first-frame|window|all] [--korvan PATH] "
                   "[--trials N]\n");
      return 2;
    }
  }
  if (korvan.empty()) {
    std::error_code ec;
    // For build/bench/bench_startup this gives build/korvan. If the link can't be read, the path
    // is just "korvan", and the check below looks in the current directory.
    korvan = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "korvan";
  }
  if (access(korvan.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "bench_startup: no game at %s (give --korvan PATH)\n", korvan.c_str());
    return 2;
  }
  // The results are or-ed together, so a failed scenario doesn't stop the later ones but still
  // makes the exit code 1. Code 2 is kept for bad arguments or no game.
  int failed = 0;
  if (scenario == "five-minutes" || scenario == "all")
    failed |= five_minutes(korvan, trials > 0 ? trials : 5);
  if (scenario == "first-frame" || scenario == "all")
    failed |= first_frame(korvan, trials > 0 ? trials : 20);
  if (scenario == "window" || scenario == "all") failed |= window(korvan, trials > 0 ? trials : 10);
  return failed;
}
