#include <SDL.h>
#include <emscripten.h>

#include <cstring>
#include <string>
#include <string_view>

#include "app/korvan/app_core.h"
#include "app/korvan/page_probe.h"
#include "app/korvan/script.h"
#include "app/korvan/state_dump.h"
#include "engine/core/number_text.h"
#include "engine/render/utf8.h"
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

// Whether a tap at (x, y), canvas pixels, lands on a shown text field: the
// page then focuses its own text box in the same tap, which is what brings
// up a phone's keyboard.
EMSCRIPTEN_KEEPALIVE int korvan_page_text_field_at(float x, float y) {
  if (!korvan::shown) return 0;
  engine::Engine& e = *korvan::shown->engine;
  e.ui().layout(e.world());
  engine::GameObject* o = e.ui().hit(e.world(), {x, y});
  return o && o->get<engine::TextField>() ? 1 : 0;
}

// Whether the game's text field still takes typing.
EMSCRIPTEN_KEEPALIVE int korvan_page_typing() {
  return korvan::shown && korvan::shown->engine->ui().focused_field() ? 1 : 0;
}

// Text from the page's text box (a phone's keyboard, an input method), as
// the events a keyboard's typing gives: whole characters, a few at a time.
EMSCRIPTEN_KEEPALIVE void korvan_page_type(const char* utf8) {
  if (!utf8) return;
  const std::string_view text(utf8);
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = from;
    for (std::size_t next = from; next < text.size();) {
      engine::render::next_codepoint(text, next);
      if (next - from >= sizeof(SDL_TextInputEvent::text)) break;
      to = next;
    }
    if (to == from) break;  // nothing fits (it cannot: a character is 4 bytes at most)
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.timestamp = SDL_GetTicks();
    std::memcpy(event.text.text, text.data() + from, to - from);
    SDL_PushEvent(&event);
    from = to;
  }
}

// A key the page's text box took instead of the game (Backspace, Enter).
EMSCRIPTEN_KEEPALIVE void korvan_page_key(int scancode) {
  for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event event{};
    event.type = type;
    event.key.timestamp = SDL_GetTicks();
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    SDL_PushEvent(&event);
  }
}
}
