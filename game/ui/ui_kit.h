#pragma once

#include <string>

#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"

// Small helpers the game uses to lay out its interface on a 1080x1920
// portrait canvas. Positions are the anchored position of the element's pivot
// from its anchor, +y upwards.
namespace ui_kit {

struct Place {
  engine::Vec2 anchor{0.5f, 0.5f};
  engine::Vec2 pos{};
  engine::Vec2 size{100, 100};
  engine::Vec2 pivot{0.5f, 0.5f};
};

engine::GameObject& canvas(engine::World& w, const std::string& name, int order = 0);
engine::GameObject& node(engine::World& w, engine::GameObject& parent, const std::string& name,
                         const Place& place);
engine::GameObject& fill(engine::World& w, engine::GameObject& parent, const std::string& name,
                         engine::Color color, bool blocks = false);
engine::GameObject& panel(engine::World& w, engine::GameObject& parent, const std::string& name,
                          const Place& place, engine::Color color = engine::Color::white());
engine::Text& label(engine::World& w, engine::GameObject& parent, const std::string& name,
                    const Place& place, const std::string& text, float size,
                    engine::Color color = engine::Color::white(), bool bold = false);
// A button with a rounded face and a centred caption (may be empty).
engine::Button& button(engine::World& w, engine::GameObject& parent, const std::string& name,
                       const Place& place, const std::string& caption, engine::Color face,
                       float text_size = 56.0f);
// A text field on a dark rounded face, in the game's type and colours.
engine::TextField& text_field(engine::World& w, engine::GameObject& parent, const std::string& name,
                              const Place& place, const std::string& placeholder = "Enter name...");

}  // namespace ui_kit
