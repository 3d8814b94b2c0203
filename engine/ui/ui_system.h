#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/input/keys.h"
#include "engine/ui/ui.h"

namespace engine {

class World;
class Input;

// What presses the focused control of a focus ring (key captions name them).
inline constexpr Key kPressKey = Key::Enter;
inline constexpr PadButton kPressButton = PadButton::South;

// Lays out every canvas for the window size, dispatches pointer events to
// controls (several pointers at once), maps bound keys and controller buttons
// to controls, and feeds typed text to the focused text field.
class UISystem {
 public:
  void set_output_size(Vec2 pixels) { output_ = pixels; }
  Vec2 output_size() const { return output_; }

  void layout(World& world);
  // Pixels per canvas unit of a canvas of this reference size on this output.
  static float canvas_scale(Vec2 output, Vec2 reference);
  void dispatch(World& world, const Input& input);

  // Pixel rectangle of an element (after layout).
  Rect pixel_rect(const UIElement& e) const;
  // Canvas scale of the canvas the element belongs to.
  float scale_of(const GameObject& o) const;

  // Topmost control under a pixel position, or null.
  GameObject* hit(World& world, Vec2 pixel) const;
  // True if a tap at the centre of `b` would reach it (nothing open covers it).
  bool reachable(World& world, const Button& b) const;

  // Called when a text field gains or loses focus (the window shows the
  // on-screen keyboard on touch devices).
  std::function<void(bool)> on_text_focus;
  TextField* focused_field() const { return focused_.get(); }
  void focus(TextField* f);

  // Keyboard and controller focus of the topmost screen with a FocusScope
  // (null while no such screen is open). Drawn as a ring by the renderer.
  Button* focused_button() const { return focus_.get(); }
  // While held (a screen waiting for the next key to bind), keys and
  // controller buttons reach no control and move no focus.
  void hold_keys(bool held) { keys_held_ = held; }
  bool keys_held() const { return keys_held_; }
  void set_focus(Button* b) { focus_ = Ref<Button>(b); }

  // Walks a canvas tree in drawing order (active objects only).
  template <class Fn>
  static void walk(GameObject& o, Fn&& fn) {
    if (!o.active()) return;
    fn(o);
    const auto& kids = o.transform().children();
    for (std::size_t i = 0; i < kids.size(); ++i) walk(*kids[i], fn);
  }
  // The active canvases, lowest order first. The list is reused from frame
  // to frame, so reading it costs no allocation.
  const std::vector<Canvas*>& canvases(World& world) const;

 private:
  void layout_node(GameObject& o, const Rect& parent, float scale, float alpha);
  // Focus navigation; true when it pressed a control or took the way back
  // with this frame's Enter / Escape or their controller buttons.
  bool navigate(World& world, const Input& input, bool& laid_out);
  FocusScope* top_scope(World& world);
  void focusable(World& world, const FocusScope& scope, std::vector<Button*>& out) const;
  // What a tap can land on, in the order hit() visits it (the last one that
  // holds a point is on top): gathered once for a frame's navigation, so
  // finding which controls a finger reaches costs a walk of the tree, not
  // one per control.
  struct Target {
    GameObject* object = nullptr;
    Rect rect;  // canvas units
    float scale = 1.0f;
  };
  void collect_targets(World& world);
  GameObject* hit_target(Vec2 pixel) const;
  std::vector<Target> targets_;
  Vec2 output_{1080, 1920};
  std::unordered_map<int, Ref<Button>> held_;
  Ref<TextField> focused_;
  Ref<Button> focus_;
  Ref<FocusScope> focus_scope_;
  std::vector<Button*> nav_scratch_;
  std::vector<Ref<Button>> scratch_;
  // The screens left for another one on top, each with the control it was
  // left from, so coming back focuses that control again.
  std::vector<std::pair<Ref<FocusScope>, Ref<Button>>> focus_trail_;
  bool keys_held_ = false;
  mutable std::vector<Canvas*> canvases_;
};

}  // namespace engine
