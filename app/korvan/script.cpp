#include "app/korvan/script.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/float_chars.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/platform/application.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"

namespace korvan {

namespace {

std::string trim(const std::string& s) {
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  const auto b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// A finite number from 0 to `max`, written in full.
bool parse_number(const std::string& text, double max, double& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = engine::read_float(text.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out) && out >= 0 && out <= max;
}

// A finite number from -`max` to `max`, written in full.
bool parse_signed(const std::string& text, double max, double& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = engine::read_float(text.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out) && std::abs(out) <= max;
}

// The words of `text`, split at blanks.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The largest pixel coordinate a script may name.
constexpr double kMaxPixel = 16384.0;

// A whole number from 0 to `max`.
bool parse_count(const std::string& text, long max, long& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && out >= 0 && out <= max;
}

}  // namespace

engine::GameObject* find_named(engine::Engine& engine, const std::string& name) {
  // Prefer a shown object when several share a name.
  if (auto* o = engine.world().find_by_name(name, false)) return o;
  return engine.world().find_by_name(name, true);
}

namespace {

// What the commands of one script share: the game, the pointers held down
// by `hold` (by control name) and the line being run.
struct ScriptContext {
  engine::Engine& eng;
  ScriptHost& host;
  std::map<std::string, int> held_pointers;
  int next_pointer = 100;
  std::string raw;  // the line as written (`type` keeps its blanks)
  bool quit = false;
  // A file the script asked for that could not be written (a full disk):
  // the script ran, its result did not land, so exit 1, not a usage error.
  bool write_failed = false;

  // The centre of a control, in pixels of the frame; false for an object
  // that is not a control.
  bool centre_of(engine::GameObject& o, engine::Vec2& out) {
    auto* e = o.get<engine::UIElement>();
    if (!e) return false;
    eng.ui().layout(eng.world());
    out = eng.ui().pixel_rect(*e).center();
    return true;
  }
  // The control named `arg` and its centre; the error text when there is none.
  std::string control(const std::string& arg, engine::Vec2& at) {
    engine::GameObject* o = find_named(eng, arg);
    if (!o) return "no control named \"" + arg + "\"";
    if (!centre_of(*o, at)) return "\"" + arg + "\" is not a control";
    return {};
  }
};

// A command runs with the rest of its line and returns the reason it
// failed, or nothing.
using Outcome = std::string;

Outcome tap(ScriptContext& s, const std::string& arg) {
  engine::Vec2 at;
  if (Outcome error = s.control(arg, at); !error.empty()) return error;
  const int id = s.next_pointer++;
  s.eng.input().pointer({engine::PointerEvent::Kind::Down, id, at});
  s.host.frame();
  s.eng.input().pointer({engine::PointerEvent::Kind::Up, id, at});
  s.host.frame();
  return {};
}

Outcome hold(ScriptContext& s, const std::string& arg) {
  engine::Vec2 at;
  if (Outcome error = s.control(arg, at); !error.empty()) return error;
  const int id = s.next_pointer++;
  s.held_pointers[arg] = id;
  s.eng.input().pointer({engine::PointerEvent::Kind::Down, id, at});
  s.host.frame();
  return {};
}

Outcome release(ScriptContext& s, const std::string& arg) {
  engine::Vec2 at;
  if (Outcome error = s.control(arg, at); !error.empty()) return error;
  auto it = s.held_pointers.find(arg);
  if (it == s.held_pointers.end()) return "\"" + arg + "\" is not held";
  s.eng.input().pointer({engine::PointerEvent::Kind::Up, it->second, at});
  s.held_pointers.erase(it);
  s.host.frame();
  return {};
}

// A pointer pressed at FROM, a frame, carried to TO over SECONDS with a
// frame each 1/60 s, released there, a frame.
Outcome carry_pointer(ScriptContext& s, engine::Vec2 from, engine::Vec2 to, double seconds) {
  const long moves = std::max(1L, std::lround(seconds * 60.0));
  const int id = s.next_pointer++;
  s.eng.input().pointer({engine::PointerEvent::Kind::Down, id, from});
  s.host.frame();
  for (long i = 1; i <= moves; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(moves);
    s.eng.input().pointer({engine::PointerEvent::Kind::Move, id, from + (to - from) * t});
    s.host.frame();
  }
  s.eng.input().pointer({engine::PointerEvent::Kind::Up, id, to});
  s.host.frame();
  return {};
}

// A pointer pressed at one point (a frame), moved in a straight line to
// another over SECONDS (a move a frame), released there (a frame): a list
// scrolled by hand. Pixels of the frame, as `tap` presses.
Outcome drag(ScriptContext& s, const std::string& arg) {
  const auto w = words(arg);
  double v[5] = {0, 0, 0, 0, 0.25};
  bool ok = w.size() == 4 || w.size() == 5;
  for (std::size_t i = 0; ok && i < w.size(); ++i)
    ok = parse_number(w[i], i < 4 ? kMaxPixel : 10.0, v[i]);
  if (!ok) return "drag needs X1 Y1 X2 Y2 (pixels, 0 to 16384) and optional seconds (0 to 10)";
  const engine::Vec2 from{static_cast<float>(v[0]), static_cast<float>(v[1])};
  const engine::Vec2 to{static_cast<float>(v[2]), static_cast<float>(v[3])};
  return carry_pointer(s, from, to, v[4]);
}

// A pointer pressed on a control at FROM of its width (0 its left edge, 1
// its right), carried to TO over SECONDS and released there: a slider set
// by hand, wherever the window puts it.
Outcome slide(ScriptContext& s, const std::string& arg) {
  const auto w = words(arg);
  double v[3] = {0, 0, 0.25};
  bool ok = w.size() == 3 || w.size() == 4;
  for (std::size_t i = 1; ok && i < w.size(); ++i)
    ok = parse_number(w[i], i < 3 ? 1.0 : 10.0, v[i - 1]);
  if (!ok) return "slide needs NAME FROM TO (0 to 1 across it) and optional seconds (0 to 10)";
  engine::GameObject* o = find_named(s.eng, w[0]);
  if (!o) return "no control named \"" + w[0] + "\"";
  auto* e = o->get<engine::UIElement>();
  if (!e) return "\"" + w[0] + "\" is not a control";
  s.eng.ui().layout(s.eng.world());
  const engine::Rect r = s.eng.ui().pixel_rect(*e);
  const float y = r.y + r.h * 0.5f;
  const engine::Vec2 from{r.x + r.w * static_cast<float>(v[0]), y};
  const engine::Vec2 to{r.x + r.w * static_cast<float>(v[1]), y};
  return carry_pointer(s, from, to, v[2]);
}

// The mouse wheel turned by N notches (positive: away from the player,
// scrolling up), then a frame.
Outcome wheel(ScriptContext& s, const std::string& arg) {
  double notches = 0;
  if (!parse_signed(arg, 100.0, notches)) return "wheel needs notches, a number from -100 to 100";
  s.eng.input().wheel(static_cast<float>(notches));
  s.host.frame();
  return {};
}

// The key a command names, or the error text.
Outcome named_key(const std::string& arg, engine::Key& key) {
  auto k = engine::key_from_name(arg);
  if (!k) return "unknown key \"" + arg + "\"";
  key = *k;
  return {};
}

Outcome key(ScriptContext& s, const std::string& arg) {
  engine::Key k{};
  if (Outcome error = named_key(arg, k); !error.empty()) return error;
  s.eng.input().key_down(k);
  s.host.frame();
  s.eng.input().key_up(k);
  s.host.frame();
  return {};
}

Outcome keydown(ScriptContext& s, const std::string& arg) {
  engine::Key k{};
  if (Outcome error = named_key(arg, k); !error.empty()) return error;
  s.eng.input().key_down(k);
  s.host.frame();
  return {};
}

// Down and up before the same frame: the quickest tap a keyboard sends.
Outcome keytap(ScriptContext& s, const std::string& arg) {
  engine::Key k{};
  if (Outcome error = named_key(arg, k); !error.empty()) return error;
  s.eng.input().key_down(k);
  s.eng.input().key_up(k);
  s.host.frame();
  return {};
}

Outcome keyup(ScriptContext& s, const std::string& arg) {
  engine::Key k{};
  if (Outcome error = named_key(arg, k); !error.empty()) return error;
  s.eng.input().key_up(k);
  s.host.frame();
  return {};
}

// A virtual game controller: a button pressed and released (a frame each),
// the left stick's horizontal position held from now on, or the controller
// plugged in (with a name) or pulled out (what it held is released).
Outcome pad(ScriptContext& s, const std::string& arg) {
  if (arg.rfind("connect", 0) == 0 || arg == "disconnect") {
    const bool on = arg != "disconnect";
    std::string name = on ? trim(arg.substr(7)) : std::string("virtual controller");
    if (name.empty()) name = "virtual controller";
    if (!on) s.eng.input().release_all();
    s.eng.input().pad_connection(on, name);
    s.host.frame();
    return {};
  }
  if (arg.rfind("axis", 0) == 0) {
    const std::string value = trim(arg.substr(4));
    const char* end = value.data() + value.size();
    float x = 0;
    auto [p, ec] = engine::read_float(value.data(), end, x);
    if (ec != std::errc() || p != end || !std::isfinite(x) || x < -1.0f || x > 1.0f)
      return "pad axis needs a number from -1 to 1";
    s.eng.input().pad_axis(engine::PadAxis::LeftX, x);
    s.host.frame();
    return {};
  }
  const auto b = engine::pad_button_from_name(arg);
  if (!b)
    return "unknown pad button \"" + arg + "\" (A B X Y Start Back Left Right Up Down LB RB LS RS)";
  s.eng.input().pad_button(*b, true);
  s.host.frame();
  s.eng.input().pad_button(*b, false);
  s.host.frame();
  return {};
}

// Everything after "type " as it stands: leading and trailing blanks are
// part of what the player types.
Outcome type(ScriptContext& s, const std::string&) {
  const auto at = s.raw.find("type");
  s.eng.input().text(at + 5 <= s.raw.size() ? s.raw.substr(at + 5) : std::string());
  s.host.frame();
  return {};
}

Outcome advance(ScriptContext& s, const std::string& arg) {
  double seconds = 0;
  if (!parse_number(arg, kMaxScriptSeconds, seconds))
    return "advance needs seconds, a number from 0 to 86400";
  const long frames = std::lround(seconds * 60.0);
  for (long i = 0; i < frames; ++i) s.host.frame();
  return {};
}

// SECONDS of the wall clock, frames of 1/60 s paced to it: for work that
// finishes on other threads (the cloud database, messages).
Outcome wait(ScriptContext& s, const std::string& arg) {
  double seconds = 0;
  if (!parse_number(arg, 60.0, seconds)) return "wait needs seconds, from 0 to 60";
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto next = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < until) {
    s.host.frame();
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  return {};
}

Outcome frames(ScriptContext& s, const std::string& arg) {
  long n = 0;
  if (!parse_count(arg, static_cast<long>(kMaxScriptSeconds * 60.0), n))
    return "frames needs a whole number from 0 to 5184000";
  for (long i = 0; i < n; ++i) s.host.frame();
  return {};
}

// One frame of the given real-time length: a slow frame, as a busy machine
// gives (the clock caps a frame at a third of a second).
Outcome frame(ScriptContext& s, const std::string& arg) {
  double seconds = 0;
  if (!parse_number(arg, 1.0, seconds)) return "frame needs seconds, from 0 to 1";
  if (!s.host.frame_of) return "this host cannot run a frame of its own length";
  s.host.frame_of(seconds);
  return {};
}

// The application loses or regains the focus (minimised, another window on
// top): the game's pause and resume hooks run.
Outcome focus(ScriptContext& s, const std::string& arg) {
  if (arg != "lost" && arg != "gained") return "focus takes \"lost\" or \"gained\"";
  s.eng.application_pause(arg == "lost");
  s.eng.application_focus(arg == "gained");
  s.host.frame();
  return {};
}

// Everything after the command is the event's text (may be empty).
Outcome ad_event(ScriptContext& s, const std::string& arg) {
  if (!s.host.ad_event || !s.host.ad_event(arg))
    return "nothing in this scene handles advertising events";
  s.host.frame();
  return {};
}

// Whether a browser answers the links the game opens (headless opens none).
Outcome browser(ScriptContext& s, const std::string& arg) {
  if (arg != "none" && arg != "ok") return "browser takes \"none\" or \"ok\"";
  if (!s.host.set_browser) return "this host opens no links";
  s.host.set_browser(arg == "ok");
  return {};
}

Outcome grant_reward(ScriptContext& s, const std::string&) {
  if (!s.host.grant_reward || !s.host.grant_reward())
    return "nothing in this scene takes a rewarded revive";
  s.host.frame();
  return {};
}

Outcome screenshot(ScriptContext& s, const std::string& arg) {
  if (arg.empty()) return "screenshot needs a file";
  if (!s.host.screenshot) return "no screenshots here";
  s.write_failed = !s.host.screenshot(arg);
  return s.write_failed ? "could not write " + arg : Outcome();
}

Outcome dump(ScriptContext& s, const std::string& arg) {
  if (arg.empty()) return "dump needs a file";
  // Made before the file is opened, so one watching for the file never
  // reads it half written.
  const std::string text = s.host.dump() + "\n";
  std::ofstream out(arg, std::ios::binary);
  out << text;
  out.close();  // a full disk shows here
  s.write_failed = !out;
  return s.write_failed ? "could not write " + arg : Outcome();
}

Outcome quit(ScriptContext& s, const std::string&) {
  s.quit = true;
  return {};
}

struct ScriptCommand {
  const char* name;
  const char* usage;  // the command with its arguments
  const char* help;   // what it does, in one line
  Outcome (*run)(ScriptContext&, const std::string& arg);
};

// The script language: one command a line, in the order the README lists them.
constexpr ScriptCommand kCommands[] = {
    {"tap", "tap NAME", "presses and releases a control (two frames)", tap},
    {"hold", "hold NAME", "presses a control (a frame)", hold},
    {"release", "release NAME", "releases a held control (a frame)", release},
    {"drag", "drag X1 Y1 X2 Y2 [SECONDS]", "drags a pointer over SECONDS (default 0.25)", drag},
    {"slide", "slide NAME FROM TO [SECONDS]",
     "drags across a control from FROM to TO of its width (0 to 1): a slider", slide},
    {"wheel", "wheel N", "turns the mouse wheel N notches (-100 to 100)", wheel},
    {"key", "key KEY", "presses and releases a key (two frames)", key},
    {"keydown", "keydown KEY", "presses a key (a frame)", keydown},
    {"keyup", "keyup KEY", "releases a key (a frame)", keyup},
    {"keytap", "keytap KEY", "presses and releases a key within one frame", keytap},
    {"pad", "pad BUTTON | axis X | connect [NAME] | disconnect",
     "a virtual controller's button, stick or plug", pad},
    {"type", "type TEXT", "types TEXT, blanks and all, into the focused field", type},
    {"advance", "advance SECONDS", "runs SECONDS at 60 frames a second (0 to 86400)", advance},
    {"wait", "wait SECONDS", "runs frames paced to the wall clock (0 to 60 s)", wait},
    {"frames", "frames N", "runs N frames (0 to 5184000)", frames},
    {"frame", "frame SECONDS", "runs one frame that long (0 to 1): a slow frame", frame},
    {"focus", "focus lost | gained", "the window loses / regains the focus, a frame", focus},
    {"ad-event", "ad-event TEXT", "an advertising network's event, then a frame", ad_event},
    {"browser", "browser none | ok", "no browser answers links from now on / one does again",
     browser},
    {"grant-reward", "grant-reward", "the rewarded revive's reward, then a frame", grant_reward},
    {"screenshot", "screenshot FILE", "draws the current frame and writes it as PNG", screenshot},
    {"dump", "dump FILE", "writes the state as JSON", dump},
    {"quit", "quit", "stops", quit},
};

}  // namespace

std::string script_usage() {
  // Usages this wide or less share their line with the help.
  constexpr std::size_t kColumn = 26;
  std::string out = "Script commands (--script FILE: one a line, # starts a comment):\n";
  for (const ScriptCommand& c : kCommands) {
    const std::string_view usage = c.usage;
    out += "  ";
    out += usage;
    if (usage.size() > kColumn) {
      out += '\n';
      out.append(kColumn + 4, ' ');
    } else {
      out.append(kColumn + 2 - usage.size(), ' ');
    }
    out += c.help;
    out += '\n';
  }
  return out;
}

ScriptResult run_script(std::istream& script, ScriptHost& host) {
  ScriptContext context{*host.engine, host, {}, 100, {}, false};
  engine::Engine& eng = *host.engine;
  std::string line;
  int line_no = 0;

  auto fail = [&](const std::string& why) {
    ScriptResult r;
    r.exit_code = context.write_failed ? 1 : 2;
    r.error = "line " + std::to_string(line_no) + ": " + why;
    return r;
  };

  while (std::getline(script, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    context.raw = line;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find(' ');
    const std::string cmd = line.substr(0, space);
    const std::string arg =
        space == std::string::npos ? std::string() : trim(line.substr(space + 1));

    const ScriptCommand* command = nullptr;
    for (const ScriptCommand& c : kCommands)
      if (cmd == c.name) command = &c;
    if (!command) return fail("unknown command \"" + cmd + "\"");
    if (const Outcome error = command->run(context, arg); !error.empty()) return fail(error);
    if (context.quit) {
      ScriptResult r;
      r.quit = true;
      return r;
    }
    if (eng.application() && eng.application()->quit_requested()) break;
  }
  return {};
}

}  // namespace korvan
