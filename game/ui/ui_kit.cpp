/*
 * Builds interface elements in code: each helper creates a game object, adds the components it
 * needs, sets their look and returns the object or its main component. Placed elements go through
 * node, which copies a Place into the layout component, and panels, labels, buttons and text
 * fields add their parts on top. Fill stands apart because it stretches over its parent and needs
 * no Place. The world creates the objects, so callers receive references, not ownership.
 */
#include "game/ui/ui_kit.h"

#include "engine/core/world.h"
#include "game/ui/palette.h"

namespace ui_kit {

using engine::GameObject;

engine::GameObject& canvas(engine::World& w, const std::string& name, int order) {
  GameObject& o = w.create(name);
  o.add<engine::Canvas>().order = order;
  return o;
}

// Adds layout only, with nothing to draw, so it also serves as a plain container for grouping
// children.
engine::GameObject& node(engine::World& w, engine::GameObject& parent, const std::string& name,
                         const Place& place) {
  GameObject& o = w.create(name, &parent);
  auto& e = o.add<engine::UIElement>();
  e.anchor = place.anchor;
  e.anchored_position = place.pos;
  e.size = place.size;
  e.pivot = place.pivot;
  return o;
}

engine::GameObject& fill(engine::World& w, engine::GameObject& parent, const std::string& name,
                         engine::Color color, bool blocks) {
  GameObject& o = w.create(name, &parent);
  auto& e = o.add<engine::UIElement>();
  e.stretch = true;
  e.blocks_pointer = blocks;
  auto& img = o.add<engine::Image>();
  img.color = color;
  img.look = engine::Image::Look::Rect;
  return o;
}

engine::GameObject& panel(engine::World& w, engine::GameObject& parent, const std::string& name,
                          const Place& place, engine::Color color) {
  GameObject& o = node(w, parent, name, place);
  // A panel stops the pointer from reaching what lies under it. Callers that want presses to pass
  // through must clear this afterwards, as the achievement toast does.
  o.get<engine::UIElement>()->blocks_pointer = true;
  auto& img = o.add<engine::Image>();
  img.color = color;
  img.look = engine::Image::Look::RoundedRect;
  img.corner = 40.0f;
  return o;
}

engine::Text& label(engine::World& w, engine::GameObject& parent, const std::string& name,
                    const Place& place, const std::string& text, float size, engine::Color color,
                    bool bold) {
  GameObject& o = node(w, parent, name, place);
  auto& t = o.add<engine::Text>();
  t.text = text;
  t.size = size;
  t.color = color;
  t.bold = bold;
  return t;
}

engine::Button& button(engine::World& w, engine::GameObject& parent, const std::string& name,
                       const Place& place, const std::string& caption, engine::Color face,
                       float text_size) {
  GameObject& o = node(w, parent, name, place);
  auto& img = o.add<engine::Image>();
  img.color = face;
  img.look = engine::Image::Look::RoundedRect;
  // The rounding follows the shorter side, so wide buttons keep the same shape of corner: 420 by
  // 140 gives 140 * 0.28 = 39.2.
  img.corner = std::min(place.size.x, place.size.y) * 0.28f;
  auto& b = o.add<engine::Button>();
  // An empty caption creates no label child at all, so code that looks one up by name must allow
  // for its absence.
  if (!caption.empty()) {
    label(w, o, name + "Label", {{0.5f, 0.5f}, {0, 0}, place.size}, caption, text_size,
          palette::kText, true);
  }
  return b;
}

engine::TextField& text_field(engine::World& w, engine::GameObject& parent, const std::string& name,
                              const Place& place, const std::string& placeholder) {
  GameObject& o = node(w, parent, name, place);
  auto& img = o.add<engine::Image>();
  img.color = palette::kField;
  img.look = engine::Image::Look::RoundedRect;
  img.corner = 24.0f;
  auto& field = o.add<engine::TextField>();
  field.placeholder = placeholder;
  field.style.text_size = 52.0f;
  field.style.inset = 24.0f;
  field.style.text = engine::Color::white();
  field.style.placeholder = palette::kFieldPlaceholder;
  field.style.caret = engine::Color::white();
  return field;
}

}  // namespace ui_kit
