#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace engine {

class World;
class Input;

// Lays out every canvas for the window size, dispatches pointer events to
// controls (several pointers at once), maps bound keys and controller buttons
// to controls, and feeds typed text to the focused text field.
class UISystem {
 public:
  void set_output_size(Vec2 pixels) { output_ = pixels; }
  Vec2 output_size() const { return output_; }

  void layout(World& world);
  void dispatch(World& world, const Input& input);

  // Pixel rectangle of an element (after layout).
  Rect pixel_rect(const UIElement& e) const;
  // Canvas scale of the canvas the element belongs to.
  float scale_of(const GameObject& o) const;

  // Topmost control under a pixel position, or null.
  GameObject* hit(World& world, Vec2 pixel) const;

  // Called when a text field gains or loses focus (the window shows the
  // on-screen keyboard on touch devices).
  std::function<void(bool)> on_text_focus;
  TextField* focused_field() const { return focused_.get(); }
  void focus(TextField* f);

  // Walks a canvas tree in drawing order.
  static void walk(GameObject& o, const std::function<void(GameObject&)>& fn);
  std::vector<Canvas*> canvases(World& world) const;

 private:
  void layout_node(GameObject& o, const Rect& parent, float scale);
  Vec2 output_{1080, 1920};
  std::unordered_map<int, Ref<Button>> held_;
  Ref<TextField> focused_;
  std::vector<Ref<Button>> scratch_;
};

}  // namespace engine
