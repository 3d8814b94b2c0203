#include "app/korvan/script.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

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

bool parse_number(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && out >= 0;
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
  auto centre_of = [&](engine::GameObject& o, engine::Vec2& out) {
    auto* e = o.get<engine::UIElement>();
    if (!e) return false;
    eng.ui().layout(eng.world());
    out = eng.ui().pixel_rect(*e).center();
    return true;
  };

  while (std::getline(script, line)) {
    ++line_no;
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
      eng.input().text(arg);
      host.frame();
    } else if (cmd == "advance") {
      double seconds = 0;
      if (!parse_number(arg, seconds)) return fail("advance needs seconds");
      const long frames = std::lround(seconds * 60.0);
      for (long i = 0; i < frames; ++i) host.frame();
    } else if (cmd == "frames") {
      double n = 0;
      if (!parse_number(arg, n)) return fail("frames needs a count");
      for (long i = 0; i < static_cast<long>(n); ++i) host.frame();
    } else if (cmd == "screenshot") {
      if (arg.empty()) return fail("screenshot needs a file");
      if (!host.screenshot || !host.screenshot(arg)) return fail("could not write " + arg);
    } else if (cmd == "dump") {
      if (arg.empty()) return fail("dump needs a file");
      std::ofstream out(arg, std::ios::binary);
      if (!out) return fail("could not write " + arg);
      out << host.dump() << "\n";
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
