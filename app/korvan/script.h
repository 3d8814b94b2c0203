#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <string>

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace korvan {

// What the script runner needs from the running game.
struct ScriptHost {
  engine::Engine* engine = nullptr;
  std::function<void()> frame;                                   // one frame at 60 fps
  std::function<void(double)> frame_of;                          // one frame of that many seconds
  std::function<bool(const std::filesystem::path&)> screenshot;  // of the latest frame
  std::function<std::string()> dump;                             // the state as JSON
  // The advertising integration's reward (`UserChoseToWatchAd`); false when
  // the scene has nothing to grant it to.
  std::function<bool()> grant_reward;
  // An advertising network's event (`AdEvents.onAppLovinEventReceived`);
  // false when the scene has no handler for it.
  std::function<bool(const std::string&)> ad_event;
};

// The longest a script may run at once: a day of play.
inline constexpr double kMaxScriptSeconds = 24.0 * 60.0 * 60.0;

struct ScriptResult {
  int exit_code = 0;  // 0 ok, 2 bad script
  std::string error;  // "line N: ..."
  bool quit = false;
};

// Runs a headless script: one command a line (see the README). Controls and
// objects are addressed by their scene names.
ScriptResult run_script(std::istream& script, ScriptHost& host);

// The script language's commands, one a line with what each does (for
// --help).
std::string script_usage();

// The object a script name refers to (shown or not), or null.
engine::GameObject* find_named(engine::Engine& engine, const std::string& name);

}  // namespace korvan
