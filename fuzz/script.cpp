// The headless script runner on any text. Parsing a script is not separate
// from running it (each line runs as it is read), so this drives
// korvan::run_script, its one public entry, on a small engine of its own: a
// canvas with a few named controls and an object that is not a control. A
// script either runs or stops with a line-numbered error and exit code 2; it
// never crashes. Frames are counted and a script that asks for more than a
// budget is cut short, as the harness is about reading the script, not
// running the game for hours.
#include "app/korvan/script.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/core/clock.h"
#include "engine/core/world.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int kFrameBudget = 400;

struct OverBudget {};

// Lines whose command writes a file the script names ("dump FILE") are
// turned into comments: a fuzzed name may point anywhere on the machine.
std::string without_file_writes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    const auto first = line.find_first_not_of(" \t\r");
    const std::string_view rest = first == std::string_view::npos ? "" : line.substr(first);
    if (rest.substr(0, 4) == "dump" &&
        (rest.size() == 4 || rest[4] == ' ' || rest[4] == '\t' || rest[4] == '\r')) {
      out += '#';
    }
    out.append(line);
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      without_file_writes(std::string_view(reinterpret_cast<const char*>(data), size));

  engine::VirtualTimeSource time;
  engine::Engine eng(time);
  eng.ui().set_output_size({540, 960});
  auto& canvas = eng.world().create("Canvas");
  canvas.add<engine::Canvas>();
  int clicks = 0;
  for (const char* name : {"Play", "Fire", "TurnLeft", "Name"}) {
    auto& control = eng.world().create(name, &canvas);
    auto& element = control.add<engine::UIElement>();
    element.anchored_position = {0.0f, static_cast<float>(clicks++) * 150.0f - 300.0f};
    element.size = {300, 120};
    control.add<engine::Button>().on_click.push_back([] {});
  }
  eng.world().create("NotAControl");
  auto& hidden = eng.world().create("Hidden", &canvas);
  hidden.add<engine::UIElement>();
  hidden.set_active(false);

  int frames = 0;
  korvan::ScriptHost host;
  host.engine = &eng;
  host.frame = [&] {
    if (++frames > kFrameBudget) throw OverBudget{};
    time.advance(1.0 / 60.0);
    eng.frame();
  };
  host.screenshot = [](const std::filesystem::path&) { return false; };
  host.dump = [] { return std::string("{}"); };

  std::istringstream in(text);
  try {
    const korvan::ScriptResult result = korvan::run_script(in, host);
    // 2 a bad line; 1 only for a file that could not be written (this
    // host refuses every screenshot).
    FUZZ_CHECK(
        result.exit_code == 0 || result.exit_code == 2 ||
        (result.exit_code == 1 && result.error.find("could not write") != std::string::npos));
    if (result.exit_code != 0) FUZZ_CHECK(result.error.rfind("line ", 0) == 0);
    if (result.exit_code == 0) FUZZ_CHECK(result.error.empty());
  } catch (const OverBudget&) {
  }
  return 0;
}
