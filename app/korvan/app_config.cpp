/*
 * Gathers the program's settings from layered sources into one AppConfig and locates the files
 * they depend on. A configuration file is first read whole into a ConfigText, which records
 * whether it was read, missing or refused; only text that was read goes on to the JSON step, which
 * overwrites settings one by one. Environment variables are laid over that result, and in
 * resolve_settings the two address flags come last, so the order of the calls is what sets the
 * precedence. Problems inside a file are logged and the defaults stand, while an unusable file
 * named by flag comes back as a usage error.
 */
#include "app/korvan/app_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/korvan/options.h"
#include "engine/core/log.h"
#include "engine/input/keys.h"
#include "engine/prefs/data_folder.h"
#include "game/core/names.h"

namespace korvan {

namespace {

using nlohmann::json;

// The only names accepted under "keys"; read_keys also prints this list when it meets an unknown
// one.
constexpr std::array<std::string_view, 5> kActions = {names::action::kFire, names::action::kSwap,
                                                      names::action::kPause, names::action::kSlow,
                                                      names::action::kDouble};

// Gives the end of a sentence that starts with the file's name. The caller has already ruled out
// regular files, so the last line covers whatever kind is left.
std::string file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is not a regular file";
}

void complain(const std::string& origin, const std::string& what) {
  engine::log_error("Config file " + origin + ": " + what);
}

std::string in_quotes(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// Each action stands alone: a bad entry is logged and skipped without touching the others. Within
// a list the usable names survive, so ["J", 5] binds J and logs one line for item 1. A list that
// is accepted replaces any earlier entry for that action in config.keys rather than adding to it.
void read_keys(const json& keys, const std::string& origin, AppConfig& config) {
  if (!keys.is_object()) {
    complain(origin, "\"keys\" must be an object of actions, not " + std::string(keys.type_name()) +
                         "; the default keys are kept");
    return;
  }
  for (const auto& [action, list] : keys.items()) {
    const std::string name = "keys." + action;
    bool known = false;
    for (const auto a : kActions) known = known || a == action;
    if (!known) {
      std::string all;
      for (const auto a : kActions) all += (all.empty() ? "" : ", ") + std::string(a);
      complain(origin, in_quotes(name) + " is not an action (" + all + "); ignored");
      continue;
    }
    if (!list.is_array()) {
      complain(origin, in_quotes(name) + " must be a list of key names, not " +
                           std::string(list.type_name()) + "; the default keys are kept");
      continue;
    }
    if (list.empty()) {
      complain(origin, in_quotes(name) +
                           " is empty, which would leave the action without keys; the default "
                           "keys are kept");
      continue;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The index goes into the message, as in "keys.fire[1]", so the player can find the bad
      // item.
      const std::string item = name + "[" + std::to_string(i) + "]";
      if (!list[i].is_string()) {
        complain(origin, in_quotes(item) + " must be a key name (a string), not " +
                             std::string(list[i].type_name()) + "; ignored");
        continue;
      }
      const auto key = list[i].get<std::string>();
      if (!engine::key_from_name(key)) {
        complain(origin, in_quotes(item) + ": unknown key " + in_quotes(key) + "; ignored");
        continue;
      }
      names.push_back(key);
    }
    // Every item was rejected. Storing the empty list would leave the action without keys, so no
    // entry is made.
    if (names.empty()) {
      complain(origin, in_quotes(name) + " names no usable key; the default keys are kept");
      continue;
    }
    config.keys[action] = std::move(names);
  }
}

}  // namespace

// The state starts as Missing, turns to Refused once the file is known to exist or fails to open,
// and becomes Read only after the checks pass. On Refused, `why` completes a sentence beginning
// with the file's name.
ConfigText read_config_file(const std::filesystem::path& file) {
  ConfigText out;
  // Opened without waiting (a FIFO with no writer would block the start),
  // then checked on the open file itself, so nothing can be swapped in
  // between the check and the read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // Only "no such file" counts as missing, which callers may pass over quietly. Any other
    // failure, such as denied permission, is a refusal that gets reported.
    if (errno == ENOENT) return out;
    out.state = ConfigText::State::Refused;
    out.why = std::string("cannot be read: ") + std::strerror(errno);
    return out;
  }
  struct stat st {};
  // Set before the checks so that each failing branch need only fill in the reason.
  out.state = ConfigText::State::Refused;
  if (::fstat(fd, &st) != 0) {
    out.why = std::string("cannot be read: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    out.why = file_kind(st.st_mode);
  } else if (static_cast<std::size_t>(st.st_size) > kMaxConfigBytes) {
    out.why = "is larger than " + std::to_string(kMaxConfigBytes / 1024) + " KiB";
  } else {
    std::array<char, 8192> buffer{};
    out.state = ConfigText::State::Read;
    // Keeps the permission bits and drops the file type: 0100644 becomes 0644.
    out.mode = st.st_mode & 07777;
    while (true) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        // A signal interrupted the read before any data came; nothing is lost, so try again.
        if (errno == EINTR) continue;
        out.state = ConfigText::State::Refused;
        out.why = std::string("cannot be read: ") + std::strerror(errno);
        break;
      }
      out.text.append(buffer.data(), static_cast<std::size_t>(n));
      // The size is checked again here because the file may grow after fstat. At most one buffer
      // beyond the limit is ever held.
      if (out.text.size() > kMaxConfigBytes) {
        out.state = ConfigText::State::Refused;
        out.why = "is larger than " + std::to_string(kMaxConfigBytes / 1024) + " KiB";
        break;
      }
    }
  }
  ::close(fd);
  // A read that failed halfway has left part of the text behind; callers must not see it.
  if (out.state != ConfigText::State::Read) out.text.clear();
  return out;
}

// Settings are applied one at a time: a wrong one is logged and skipped, so `config` keeps the
// value it came in with, and the rest still count.
void parse_app_config(std::string_view text, const std::string& origin, AppConfig& config) {
  // The last argument turns exceptions off: malformed or empty text gives a discarded value,
  // tested next.
  const auto j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    complain(origin, "not a JSON object; using defaults");
    return;
  }
  for (const auto& [key, value] : j.items()) {
    if (key == "database_url" || key == "games_url" || key == "user_name") {
      if (!value.is_string()) {
        complain(origin, in_quotes(key) + " must be a string, not " +
                             std::string(value.type_name()) + "; ignored");
        continue;
      }
      if (key == "database_url")
        config.database_url = value.get<std::string>();
      else if (key == "games_url")
        config.games_url = value.get<std::string>();
      else
        config.user_name = value.get<std::string>();
    } else if (key == "pause_on_focus_loss" || key == "hold_to_fire" || key == "show_fps") {
      if (!value.is_boolean()) {
        complain(origin, in_quotes(key) + " must be true or false, not " +
                             std::string(value.type_name()) + "; ignored");
        continue;
      }
      (key == "hold_to_fire" ? config.hold_to_fire
       : key == "show_fps"   ? config.show_fps
                             : config.pause_on_focus_loss) = value.get<bool>();
    } else if (key == "fps") {
      // The type test comes first because get would throw on a string. 60 passes; 60.0, 9 and 1001
      // are refused. So is 0, the default meaning the display's rate: leave the setting out to get
      // it.
      if (!value.is_number_integer() || value.get<std::int64_t>() < kMinFps ||
          value.get<std::int64_t>() > kMaxFps) {
        complain(origin, "\"fps\" must be a whole number of frames per second from " +
                             std::to_string(kMinFps) + " to " + std::to_string(kMaxFps) + ", not " +
                             value.dump() + "; the display's rate is kept");
        continue;
      }
      config.fps = value.get<int>();
    } else if (key == "renderer") {
      // Anything that is not a string becomes empty text, which the next test refuses just as it
      // does a written "".
      const std::string choice = value.is_string() ? value.get<std::string>() : "";
      if (choice != "gpu" && choice != "cpu" && choice != "auto") {
        complain(origin,
                 "\"renderer\" must be \"gpu\", \"cpu\" or \"auto\", not " +
                     (value.is_string() ? in_quotes(choice) : std::string(value.type_name())) +
                     "; chosen by the machine");
        continue;
      }
      // "auto" is stored as empty, the form in which the rest of the program reads "no choice
      // made".
      config.renderer = choice == "auto" ? "" : choice;
    } else if (key == "keys") {
      read_keys(value, origin, config);
    } else if (key == "links") {
      if (!value.is_object()) {
        complain(origin, "\"links\" must be an object of texts; ignored");
        continue;
      }
      // Names are not checked here; each text is stored under the name given.
      for (const auto& [name, address] : value.items()) {
        if (address.is_string())
          config.links[name] = address.get<std::string>();
        else
          complain(origin, in_quotes("links." + name) + " must be a string, not " +
                               std::string(address.type_name()) + "; ignored");
      }
    } else {
      complain(origin,
               "unknown setting " + in_quotes(key) +
                   " (database_url, games_url, user_name, keys, links, pause_on_focus_loss, "
                   "hold_to_fire, renderer, fps and show_fps are known); ignored");
    }
  }
}

namespace {

// A variable set to empty text counts as not set, so it cannot clear a value from the file.
void apply_environment(AppConfig& c) {
  if (const char* v = std::getenv("KORVAN_DATABASE_URL"); v && *v) c.database_url = v;
  if (const char* v = std::getenv("KORVAN_GAMES_URL"); v && *v) c.games_url = v;
  if (const char* v = std::getenv("KORVAN_USER_NAME"); v && *v) c.user_name = std::string(v);
}

}  // namespace

namespace {

// A server address with a password in it: in the user part of a URI
// ("user:secret@host"), in its query or as a libpq keyword ("password=").
bool holds_password(std::string_view url) {
  // Looked for anywhere in the text, which covers both the query and the keyword form.
  if (url.find("password") != std::string_view::npos) return true;
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const auto at = url.rfind('@');
  const auto colon = url.find(':', scheme_end + 3);
  return at != std::string_view::npos && colon != std::string_view::npos && colon < at;
}

// A password kept in the file belongs to a file only its owner reads (as
// libpq asks of ~/.pgpass): said once, the game goes on.
void warn_of_readable_password(const std::filesystem::path& file, unsigned mode,
                               const AppConfig& c) {
  // Any permission for group or others counts: 0600 gives 0 and stays quiet, 0640 gives 040 and
  // goes on.
  if ((mode & 077) == 0) return;
  for (const std::string* url : {&c.database_url, &c.games_url}) {
    if (!holds_password(*url)) continue;
    char octal[16];
    std::snprintf(octal, sizeof octal, "%04o", mode);
    engine::log_error("Config file " + file.string() + " holds a database password and others" +
                      " may read it (mode " + octal + "): chmod 600 " + file.string());
    return;
  }
}

}  // namespace

// An empty path skips the file and leaves defaults plus environment. Unlike resolve_settings, this
// fills in neither data_folder nor config_file.
AppConfig load_app_config(const std::filesystem::path& file) {
  AppConfig c;
  if (!file.empty()) {
    const ConfigText read = read_config_file(file);
    if (read.state == ConfigText::State::Read) {
      parse_app_config(read.text, file.string(), c);
      // Must run before apply_environment: the warning concerns addresses written in the file, not
      // ones from the environment.
      warn_of_readable_password(file, read.mode, c);
    } else if (read.state == ConfigText::State::Refused)
      complain(file.string(), read.why + "; using defaults");
  }
  apply_environment(c);
  return c;
}

// Check usage_error before using the result: when it is set, the function has returned early with
// only the data folder resolved.
ResolvedSettings resolve_settings(const SettingsFlags& flags) {
  ResolvedSettings r;
  // Resolved first because the older place of korvan.json lies inside it.
  r.config.data_folder =
      flags.data_dir.empty() ? engine::default_data_folder(kProductName) : flags.data_dir;
  const bool named = !flags.config_file.empty();
  std::filesystem::path file;
  ConfigText read;  // read once: what was checked is what is parsed
  if (named) {
    file = flags.config_file;
    read = read_config_file(file);
    if (read.state != ConfigText::State::Read) {
      // A file named on the command line must be there and be a file.
      r.usage_error = "--config " + flags.config_file + ": " +
                      (read.state == ConfigText::State::Missing ? "no such file" : read.why);
      return r;
    }
  } else {
    const std::filesystem::path folder =
        flags.config_dir.empty() ? engine::default_config_folder(kProductName) : flags.config_dir;
    file = folder / "korvan.json";
    read = read_config_file(file);
    // Earlier versions kept korvan.json in the data folder: still read there
    // when the config folder has none, with a line saying where it belongs.
    const std::filesystem::path old_place = r.config.data_folder / "korvan.json";
    std::error_code ec;
    // When both folders are the same, the old place is the file just read and must not be reported
    // as a second one. If the comparison fails, for instance because a folder does not exist, it
    // yields false and the old place is simply tried.
    if (!std::filesystem::equivalent(folder, r.config.data_folder, ec)) {
      ConfigText old_read = read_config_file(old_place);
      // A refused old file counts as present too, so its reason is logged below rather than lost.
      if (old_read.state != ConfigText::State::Missing) {
        if (read.state == ConfigText::State::Missing) {
          engine::log_info("Config file " + old_place.string() +
                           ": read from the data folder for compatibility; its place is " +
                           file.string());
          // The path moves together with the text, so error lines name the file really read and
          // relative link paths count from its folder.
          file = old_place;
          read = std::move(old_read);
        } else {
          engine::log_info("Config file " + old_place.string() + ": not read, " + file.string() +
                           " is used instead");
        }
      }
    }
  }
  // Set even when no file was found, so callers can still tell where one is looked for.
  r.config.config_file = file;
  if (read.state == ConfigText::State::Read) {
    parse_app_config(read.text, file.string(), r.config);
    warn_of_readable_password(file, read.mode, r.config);
  } else if (read.state == ConfigText::State::Refused)
    complain(file.string(), read.why + "; using defaults");
  apply_environment(r.config);
  // Flags go last to win over file and environment; an empty one changes nothing.
  if (!flags.database_url.empty()) r.config.database_url = flags.database_url;
  if (!flags.games_url.empty()) r.config.games_url = flags.games_url;
  return r;
}

// Both calls report through `ec` rather than throwing, and a null argv0 is treated as empty text.
std::filesystem::path this_executable(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self;
  return std::filesystem::absolute(argv0 ? argv0 : "", ec);
}

// The variable's path is returned without checking that the file exists; set to empty text, it
// counts as not set.
std::filesystem::path find_games_config(const std::filesystem::path& executable) {
  if (const char* v = std::getenv("KORVAN_GAMES_CONFIG"); v && *v) return v;
  return find_data_file(executable, "games.json");
}

// Follows the same rule as find_games_config, with its own variable and file name.
std::filesystem::path find_links_config(const std::filesystem::path& executable) {
  if (const char* v = std::getenv("KORVAN_LINKS_CONFIG"); v && *v) return v;
  return find_data_file(executable, "links.json");
}

}  // namespace korvan
