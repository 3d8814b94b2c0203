#include "app/korvan/script.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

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
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out) && out >= 0 && out <= max;
}

// A finite number from -`max` to `max`, written in full.
bool parse_signed(const std::string& text, double max, double& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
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

// Controller buttons by the names on a common pad.
std::optional<engine::PadButton> pad_button_from_name(const std::string& name) {
  using engine::PadButton;
  static const std::pair<const char*, PadButton> kNames[] = {
      {"A", PadButton::South},       {"B", PadButton::East},          {"X", PadButton::West},
      {"Y", PadButton::North},       {"Start", PadButton::Start},     {"Back", PadButton::Back},
      {"Left", PadButton::DpadLeft}, {"Right", PadButton::DpadRight}, {"Up", PadButton::DpadUp},
      {"Down", PadButton::DpadDown},
  };
  for (const auto& [n, b] : kNames)
    if (name == n) return b;
  return std::nullopt;
}

}  // namespace

engine::GameObject* find_named(engine::Engine& engine, const std::string& name) {
  // Prefer a shown object when several share a name.
  if (auto* o = engine.world().find_by_name(name, false)) return o;
  return engine.world().find_by_name(name, true);
}

ScriptResult run_script(std::istream& script, ScriptHost& host) {
  engine::Engine& eng = *host.engine;
  std::map<std::string, int> held_pointers;
  int next_pointer = 100;
  std::string line;
  int line_no = 0;

  auto fail = [&](const std::string& why) {
    ScriptResult r;
    r.exit_code = 2;
    r.error = "line " + std::to_string(line_no) + ": " + why;
    return r;
  };
  // A file the script asked for that could not be written (a full disk):
  // the script ran, its result did not land, so exit 1, not a usage error.
  auto failed_write = [&](const std::string& file) {
    ScriptResult r = fail("could not write " + file);
    r.exit_code = 1;
    return r;
  };
  auto centre_of = [&](engine::GameObject& o, engine::Vec2& out) {
    auto* e = o.get<engine::UIElement>();
    if (!e) return false;
    eng.ui().layout(eng.world());
    out = eng.ui().pixel_rect(*e).center();
    return true;
  };

  while (std::getline(script, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string raw = line;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find(' ');
    const std::string cmd = line.substr(0, space);
    const std::string arg =
        space == std::string::npos ? std::string() : trim(line.substr(space + 1));

    if (cmd == "tap" || cmd == "hold" || cmd == "release") {
      engine::GameObject* o = find_named(eng, arg);
      if (!o) return fail("no control named \"" + arg + "\"");
      engine::Vec2 at;
      if (!centre_of(*o, at)) return fail("\"" + arg + "\" is not a control");
      if (cmd == "tap") {
        const int id = next_pointer++;
        eng.input().pointer({engine::PointerEvent::Kind::Down, id, at});
        host.frame();
        eng.input().pointer({engine::PointerEvent::Kind::Up, id, at});
        host.frame();
      } else if (cmd == "hold") {
        const int id = next_pointer++;
        held_pointers[arg] = id;
        eng.input().pointer({engine::PointerEvent::Kind::Down, id, at});
        host.frame();
      } else {
        auto it = held_pointers.find(arg);
        if (it == held_pointers.end()) return fail("\"" + arg + "\" is not held");
        eng.input().pointer({engine::PointerEvent::Kind::Up, it->second, at});
        held_pointers.erase(it);
        host.frame();
      }
    } else if (cmd == "drag") {
      // A pointer pressed at one point (a frame), moved in a straight line
      // to another over SECONDS (a move a frame), released there (a frame):
      // a list scrolled by hand. Pixels of the frame, as `tap` presses.
      const auto w = words(arg);
      double v[5] = {0, 0, 0, 0, 0.25};
      bool ok = w.size() == 4 || w.size() == 5;
      for (std::size_t i = 0; ok && i < w.size(); ++i)
        ok = parse_number(w[i], i < 4 ? kMaxPixel : 10.0, v[i]);
      if (!ok)
        return fail("drag needs X1 Y1 X2 Y2 (pixels, 0 to 16384) and optional seconds (0 to 10)");
      const engine::Vec2 from{static_cast<float>(v[0]), static_cast<float>(v[1])};
      const engine::Vec2 to{static_cast<float>(v[2]), static_cast<float>(v[3])};
      const long moves = std::max(1L, std::lround(v[4] * 60.0));
      const int id = next_pointer++;
      eng.input().pointer({engine::PointerEvent::Kind::Down, id, from});
      host.frame();
      for (long i = 1; i <= moves; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(moves);
        eng.input().pointer({engine::PointerEvent::Kind::Move, id, from + (to - from) * t});
        host.frame();
      }
      eng.input().pointer({engine::PointerEvent::Kind::Up, id, to});
      host.frame();
    } else if (cmd == "wheel") {
      // The mouse wheel turned by N notches (positive: away from the
      // player, scrolling up), then a frame.
      double notches = 0;
      if (!parse_signed(arg, 100.0, notches))
        return fail("wheel needs notches, a number from -100 to 100");
      eng.input().wheel(static_cast<float>(notches));
      host.frame();
    } else if (cmd == "key" || cmd == "keydown" || cmd == "keyup") {
      auto k = engine::key_from_name(arg);
      if (!k) return fail("unknown key \"" + arg + "\"");
      if (cmd != "keyup") eng.input().key_down(*k);
      if (cmd == "key") {
        host.frame();
        eng.input().key_up(*k);
        host.frame();
      } else if (cmd == "keyup") {
        eng.input().key_up(*k);
        host.frame();
      } else {
        host.frame();
      }
    } else if (cmd == "type") {
      // Everything after "type " as it stands: leading and trailing blanks
      // are part of what the player types.
      const auto at = raw.find("type");
      eng.input().text(at + 5 <= raw.size() ? raw.substr(at + 5) : std::string());
      host.frame();
    } else if (cmd == "advance") {
      double seconds = 0;
      if (!parse_number(arg, kMaxScriptSeconds, seconds))
        return fail("advance needs seconds, a number from 0 to 86400");
      const long frames = std::lround(seconds * 60.0);
      for (long i = 0; i < frames; ++i) host.frame();
    } else if (cmd == "wait") {
      // SECONDS of the wall clock, frames of 1/60 s paced to it: for work
      // that finishes on other threads (the cloud database, messages).
      double seconds = 0;
      if (!parse_number(arg, 60.0, seconds)) return fail("wait needs seconds, from 0 to 60");
      const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
      auto next = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() < until) {
        host.frame();
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
      }
    } else if (cmd == "frames") {
      long n = 0;
      if (!parse_count(arg, static_cast<long>(kMaxScriptSeconds * 60.0), n))
        return fail("frames needs a whole number from 0 to 5184000");
      for (long i = 0; i < n; ++i) host.frame();
    } else if (cmd == "frame") {
      // One frame of the given real-time length: a slow frame, as a busy
      // machine gives (the clock caps a frame at a third of a second).
      double seconds = 0;
      if (!parse_number(arg, 1.0, seconds)) return fail("frame needs seconds, from 0 to 1");
      if (!host.frame_of) return fail("this host cannot run a frame of its own length");
      host.frame_of(seconds);
    } else if (cmd == "focus") {
      // The application loses or regains the focus (minimised, another
      // window on top): the game's pause and resume hooks run.
      if (arg != "lost" && arg != "gained") return fail("focus takes \"lost\" or \"gained\"");
      eng.application_pause(arg == "lost");
      eng.application_focus(arg == "gained");
      host.frame();
    } else if (cmd == "pad") {
      // A virtual game controller: a button pressed and released (a frame
      // each), or the left stick's horizontal position held from now on.
      if (arg.rfind("connect", 0) == 0 || arg == "disconnect") {
        // A controller plugged in (with a name) or pulled out: what it held
        // is released.
        const bool on = arg != "disconnect";
        std::string name = on ? trim(arg.substr(7)) : std::string("virtual controller");
        if (name.empty()) name = "virtual controller";
        if (!on) eng.input().release_all();
        eng.input().pad_connection(on, name);
        host.frame();
      } else if (arg.rfind("axis", 0) == 0) {
        const std::string value = trim(arg.substr(4));
        const char* end = value.data() + value.size();
        float x = 0;
        auto [p, ec] = std::from_chars(value.data(), end, x);
        if (ec != std::errc() || p != end || !std::isfinite(x) || x < -1.0f || x > 1.0f)
          return fail("pad axis needs a number from -1 to 1");
        eng.input().pad_axis(engine::PadAxis::LeftX, x);
        host.frame();
      } else {
        const auto b = pad_button_from_name(arg);
        if (!b)
          return fail("unknown pad button \"" + arg + "\" (A B X Y Start Back Left Right Up Down)");
        eng.input().pad_button(*b, true);
        host.frame();
        eng.input().pad_button(*b, false);
        host.frame();
      }
    } else if (cmd == "grant-reward") {
      if (!host.grant_reward || !host.grant_reward())
        return fail("nothing in this scene takes a rewarded revive");
      host.frame();
    } else if (cmd == "ad-event") {
      // Everything after the command is the event's text (may be empty).
      if (!host.ad_event || !host.ad_event(arg))
        return fail("nothing in this scene handles advertising events");
      host.frame();
    } else if (cmd == "screenshot") {
      if (arg.empty()) return fail("screenshot needs a file");
      if (!host.screenshot) return fail("no screenshots here");
      if (!host.screenshot(arg)) return failed_write(arg);
    } else if (cmd == "dump") {
      if (arg.empty()) return fail("dump needs a file");
      std::ofstream out(arg, std::ios::binary);
      out << host.dump() << "\n";
      out.close();
      if (!out) return failed_write(arg);
    } else if (cmd == "quit") {
      ScriptResult r;
      r.quit = true;
      return r;
    } else {
      return fail("unknown command \"" + cmd + "\"");
    }
    if (eng.application() && eng.application()->quit_requested()) break;
  }
  return {};
}

}  // namespace korvan
