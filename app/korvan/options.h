#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace korvan {

// The product's names: its data folder ($XDG_DATA_HOME/korvan and the like)
// and its window title.
inline constexpr const char* kProductName = "korvan";
inline constexpr const char* kWindowTitle = "KORVAN";

struct Options {
  bool headless = false;
  std::string script;
  std::optional<std::uint64_t> seed;
  std::filesystem::path data_dir;
  bool dev = false;
  bool invulnerable = false;
  // --dev --crowd: the arena held at 200 enemies and 1,000 bullets, to
  // measure the window in a crowded run (never in a replay: a development
  // run).
  bool crowd = false;
  int scene = 0;
  long frames = -1;
  bool no_draw = false;
  bool list_controls = false;
  bool fullscreen = false;
  bool offline = false;
  bool online = false;  // tests: the network counts as reachable whatever the machine has
  bool mute = false;
  int width = 0;
  int height = 0;
  // --fps N: the window's frame rate (0: the display's refresh).
  int fps = 0;
  // --show-fps: the frame-time overlay shows from the start (F3 toggles it).
  bool show_fps = false;
  // --renderer: "gpu" or "cpu" (the window's drawing backend); empty: the
  // configuration's, else chosen by what the machine's renderer is.
  std::string renderer;
  bool print_games = false;
  std::string database_url;  // empty: from configuration
  std::string games_url;     // empty: from configuration
  std::string config_file;

  // Replays: play FILE (in the window, or headless before --script), or
  // verify it headless; --any-build verifies a file of another build too.
  std::string replay;
  std::string verify_replay;
  bool any_build = false;
  // --any-setup: verify the arithmetic of a run played in development mode
  // or with stored values no player has (never what the server's check asks).
  bool any_setup = false;
  // With --verify-replay: what a score report claimed of the run (its score
  // as the leaderboard keeps it, the file's SHA-256); a replay that differs
  // is a mismatch.
  std::optional<std::int64_t> expect_score;
  std::string expect_digest;
};

}  // namespace korvan
