#include <emscripten.h>

#include <string>

#include "app/korvan/app_core.h"
#include "app/korvan/page_probe.h"
#include "app/korvan/script.h"
#include "app/korvan/state_dump.h"
#include "engine/core/number_text.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui_system.h"

namespace korvan {

namespace {

AppCore* shown = nullptr;
std::string answer;  // what the last call returned, kept until the next

}  // namespace

void show_to_page(AppCore& app) {
  shown = &app;
}

}  // namespace korvan

// Called by the page between frames, on the game's own thread.
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* korvan_page_dump() {
  korvan::answer = korvan::shown ? korvan::dump_json(*korvan::shown) : std::string("{}");
  return korvan::answer.c_str();
}

// "x y" of the named control's centre in the canvas's pixels, or "" when no
// shown control has that name.
EMSCRIPTEN_KEEPALIVE const char* korvan_page_locate(const char* name) {
  korvan::answer.clear();
  if (!korvan::shown || !name) return korvan::answer.c_str();
  engine::Engine& e = *korvan::shown->engine;
  engine::GameObject* o = korvan::find_named(e, name);
  auto* element = o && o->active() ? o->get<engine::UIElement>() : nullptr;
  if (!element) return korvan::answer.c_str();
  e.ui().layout(e.world());
  const engine::Vec2 c = e.ui().pixel_rect(*element).center();
  korvan::answer = engine::format_general(c.x) + " " + engine::format_general(c.y);
  return korvan::answer.c_str();
}
}
