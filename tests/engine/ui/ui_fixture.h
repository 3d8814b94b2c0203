#pragma once

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "tests/support/engine_fixture.h"

namespace testing_support {

// A canvas with a reference of 1080x1920 on an output of the same size, so
// canvas units are pixels unless a test changes the output.
class UIFixture : public EngineFixture {
 protected:
  UIFixture() : canvas(make_canvas("canvas", 0)) { engine.ui().set_output_size({1080, 1920}); }

  engine::GameObject& make_canvas(const char* name, int order) {
    engine::GameObject& o = engine.world().create(name);
    o.add<engine::Canvas>().order = order;
    return o;
  }
  // An element of `size` anchored and pivoted at the centre, moved by `at`.
  engine::UIElement& element(const char* name, engine::GameObject& parent, engine::Vec2 at = {},
                             engine::Vec2 size = {200, 100}) {
    engine::GameObject& o = engine.world().create(name, &parent);
    auto& e = o.add<engine::UIElement>();
    e.anchored_position = at;
    e.size = size;
    return e;
  }
  // A button that logs "name.down", "name.up" and "name.click".
  engine::Button& button(const char* name, engine::GameObject& parent, engine::Vec2 at = {}) {
    engine::Button& b = element(name, parent, at).object().add<engine::Button>();
    const std::string n = name;
    b.on_pointer_down.push_back([this, n] { events.push_back(n + ".down"); });
    b.on_pointer_up.push_back([this, n] { events.push_back(n + ".up"); });
    b.on_click.push_back([this, n] { events.push_back(n + ".click"); });
    return b;
  }
  void pointer(engine::PointerEvent::Kind kind, int id, engine::Vec2 pixel) {
    engine.input().pointer({kind, id, pixel});
  }
  void down(int id, engine::Vec2 pixel) { pointer(engine::PointerEvent::Kind::Down, id, pixel); }
  void up(int id, engine::Vec2 pixel) { pointer(engine::PointerEvent::Kind::Up, id, pixel); }
  void tap(engine::Vec2 pixel, int id = 0) {
    down(id, pixel);
    up(id, pixel);
    frame();
  }

  static constexpr engine::Vec2 kCentre{540, 960};
  engine::GameObject& canvas;
  std::vector<std::string> events;
};

}  // namespace testing_support
