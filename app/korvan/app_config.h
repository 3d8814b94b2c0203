#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// The frame rates a player may ask for (--fps, "fps").
inline constexpr int kMinFps = 10;
inline constexpr int kMaxFps = 1000;

// Configuration of the application, from compiled-in defaults, then a config
// file, then the environment, then flags (each overrides the one before).
// The game and korvan-cloud resolve it through the same code
// (resolve_settings), so both look at the same data folder and database.
struct AppConfig {
  std::filesystem::path data_folder;
  // The cloud database: a local file (the embedded default) or a server URL.
  std::string database_url = "sqlite:cloud_database.sqlite3";
  // The games service (achievements, the leaderboard): empty for the store
  // in the data folder, or a PostgreSQL server's address for players who
  // share one ("games_url", KORVAN_GAMES_URL, --games-url).
  std::string games_url;
  std::optional<std::string> user_name;
  std::filesystem::path games_config;
  // Keys of the actions "fire", "swap", "pause", "slow" and "double", by name
  // ("Space", "J", "Escape"...); an action not given keeps its defaults. Only
  // known key names reach this table, and never an empty list.
  std::map<std::string, std::vector<std::string>> keys;
  // Addresses that replace game/config/links.json's, by name ("links":
  // {"share_target": "https://..."}); see the README.
  std::map<std::string, std::string> links;
  // The korvan.json that was read, or where it is looked for when there is
  // none; file paths in its "links" count from its folder.
  std::filesystem::path config_file;
  // Losing the window's focus or minimising it during a run opens the pause
  // menu ("pause_on_focus_loss").
  bool pause_on_focus_loss = true;
  // Holding Fire (key, button or finger) keeps firing at the turret's own
  // cadence ("hold_to_fire"); off, each press fires once.
  bool hold_to_fire = false;
  // The window's frame rate ("fps", 10 to 1000; 0: the display's refresh)
  // and whether the frame-time overlay shows from the start ("show_fps");
  // --fps and --show-fps go over them.
  int fps = 0;
  bool show_fps = false;
  // The window's drawing backend ("renderer"): "gpu", "cpu", or empty
  // (also "auto") to take the CPU one where the renderer SDL offers draws
  // in software anyway. --renderer overrides it.
  std::string renderer;
};

// What the command line gave; empty means not given.
struct SettingsFlags {
  std::filesystem::path data_dir;  // --data-dir
  std::string config_file;         // --config
  std::string database_url;        // --database-url
  // Where korvan.json is; empty: the product's config folder
  // ($XDG_CONFIG_HOME/korvan). Tests give their own.
  std::filesystem::path config_dir;
  std::string games_url;  // --games-url
};

struct ResolvedSettings {
  AppConfig config;
  // Set when the flags cannot be followed (a --config that names a missing
  // file or anything but a regular file): the program says this and exits 2.
  std::optional<std::string> usage_error;
};

// The data folder (--data-dir, else the product's default), then
// <config folder>/korvan.json (else, for compatibility and with one line
// saying so, <data folder>/korvan.json) or --config FILE, then KORVAN_DATABASE_URL,
// KORVAN_GAMES_URL and KORVAN_USER_NAME, then --database-url and --games-url. Every problem of the
// file is one error line (one per wrong-typed setting, naming it); what is wrong keeps its default.
ResolvedSettings resolve_settings(const SettingsFlags& flags);

// The text of a configuration file. It is read only if it is a regular file
// of at most kMaxConfigBytes: a folder, a FIFO (never waited on), a device or
// a socket is refused with the reason.
inline constexpr std::size_t kMaxConfigBytes = 1 << 20;
struct ConfigText {
  enum class State { Read, Missing, Refused };
  State state = State::Missing;
  std::string text;
  std::string why;    // Refused: "is a folder", "is a FIFO", ...
  unsigned mode = 0;  // Read: the file's permission bits
};
ConfigText read_config_file(const std::filesystem::path& file);

// Applies the JSON text of a configuration file to `config`; `origin` names
// the file in the error lines.
void parse_app_config(std::string_view text, const std::string& origin, AppConfig& config);

// Reads `file` (JSON: {"database_url": "...", "user_name": "...", "keys":
// {...}}) when it is there, then KORVAN_DATABASE_URL and KORVAN_USER_NAME.
AppConfig load_app_config(const std::filesystem::path& file);

// The running program's own file (/proc/self/exe), so a program started
// through PATH or a link still finds its data; `argv0` made absolute where
// that cannot be read.
std::filesystem::path this_executable(const char* argv0);

// The installed data folder seen from the installed program's folder: the
// path from CMAKE_INSTALL_BINDIR to CMAKE_INSTALL_DATADIR/korvan, which the
// build computes ("../share/korvan" by default).
inline constexpr const char* kDataFolderFromProgram = KORVAN_DATA_FROM_BIN;

// Where a data file the game reads at run time (games.json, links.json) is:
// <executable's folder>/kDataFolderFromProgram/NAME (an installed program),
// then beside the executable, then, only for a program in the build folder it
// was built in (the note korvan-source-tree beside it names the source tree),
// the source tree's game/config/NAME. An installed or moved
// program never reads the source tree. Returns the installed place when the
// file is nowhere, so the caller's error names where it should be. The
// browser build's are packed into it (data_files_web.cpp).
std::filesystem::path find_data_file(const std::filesystem::path& executable,
                                     const std::string& name);

// The games-service configuration: KORVAN_GAMES_CONFIG, else
// find_data_file(games.json).
std::filesystem::path find_games_config(const std::filesystem::path& executable);

// The game's addresses: KORVAN_LINKS_CONFIG, else find_data_file(links.json).
std::filesystem::path find_links_config(const std::filesystem::path& executable);

}  // namespace korvan
