#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // top-left origin, y down (canvas or pixel space)
  bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

// Placement of a UI object inside its parent's rectangle, in canvas units
// (the canvas has a reference resolution; y grows downwards). The anchor is a
// point of the parent (0..1); the pivot a point of this rectangle; the anchored
// position moves the pivot from the anchor, with +y upwards as on a phone UI.
// With stretch set, the rectangle fills the parent less the margins.
class UIElement : public Component {
 public:
  Vec2 anchor{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchored_position{};
  Vec2 size{100, 100};
  bool stretch = false;
  float margin = 0.0f;
  bool blocks_pointer = false;  // a panel that swallows clicks meant for what is under it
  float scale = 1.0f;           // scales this element's children (their positions, sizes and text)
  float alpha = 1.0f;           // fades this element and everything under it

  Rect rect;                    // resolved in canvas units by the UI system each frame
  float resolved_scale = 1.0f;  // the scale this element's own size was drawn at
  float resolved_alpha = 1.0f;  // this element's alpha times its parents'
};

// The root of a UI tree: reference resolution, scaled to fit the window.
class Canvas : public Component {
 public:
  Vec2 reference{1080, 1920};
  int order = 0;          // higher draws later (on top)
  float scale = 1.0f;     // pixels per canvas unit, resolved each frame
  Vec2 size{1080, 1920};  // canvas units covering the window
};

class Image : public Component {
 public:
  enum class Look { Rect, RoundedRect, Circle };
  // What is drawn is face × color: code sets `color` (white for a normal
  // look, another colour to mark a state) and the scene picks the face.
  Color color = Color::white();
  Color face = Color::white();
  Look look = Look::RoundedRect;
  float corner = 24.0f;
};

class Text : public Component {
 public:
  enum class Align { Left, Center, Right };
  std::string text;
  Color color = Color::white();
  float size = 48.0f;  // canvas units
  Align align = Align::Center;
  bool bold = false;
  // A line wider than the element ends in "…" at a character boundary.
  bool ellipsis = false;
  void set_text(std::string_view t) { text.assign(t.data(), t.size()); }
};

// A button: interactable, pointer down and up (held controls), click, and an
// optional action name ("fire", "swap", "pause") that reaches it from the
// keyboard or a game controller.
class Button : public Component {
 public:
  using Handler = std::function<void()>;
  std::vector<Handler> on_click;
  std::vector<Handler> on_pointer_down;
  std::vector<Handler> on_pointer_up;
  std::string action;
  // A slider's track: with the focus on it, Left and Right (arrows, d-pad)
  // are its own and do not move the focus.
  bool takes_left_right = false;

  Color normal_tint = Color::white();
  Color pressed_tint{0.75f, 0.75f, 0.75f, 1.0f};
  Color disabled_tint{0.5f, 0.5f, 0.5f, 0.5f};

  bool interactable() const { return interactable_; }
  void set_interactable(bool i);
  bool pressed() const { return pressed_count_ > 0; }

  // Used by the UI system and by scripts.
  void pointer_down();
  void pointer_up(bool inside);
  void click();
  void on_activation_changed(bool active) override;

 private:
  bool interactable_ = true;
  int pressed_count_ = 0;
};

// How a text field draws its line, in canvas units: a plain look unless the
// game sets its own.
struct TextFieldStyle {
  float text_size = 40.0f;
  float inset = 16.0f;  // from the field's left edge to the text
  Color text = Color::white();
  Color placeholder = Color::rgb(0.6f, 0.6f, 0.6f);
  Color caret = Color::white();
  float caret_width = 4.0f;
  Color selection{0.17f, 0.70f, 0.79f, 0.45f};  // behind a selected text
};

// A single-line text-entry field. It takes typed text while focused (a click
// focuses it; on touch screens the platform shows its keyboard).
class TextField : public Component {
 public:
  std::string text;
  std::string placeholder;  // shown while the text is empty
  TextFieldStyle style;
  bool focused = false;
  // The whole text is selected: the next typed text replaces it and a
  // backspace clears it (a name offered again).
  bool selected = false;
  std::size_t max_bytes = 0;  // 0: no limit
  std::vector<std::function<void(const std::string&)>> on_end_edit;
  void type(std::string_view utf8);
  void backspace();
};

// A screen that keyboard and controller can walk: arrows / d-pad move a
// visible focus between its reachable buttons, the activation keys press the
// focused one, and the back keys press `back`. Only the topmost open screen
// that opts in hears them (the one whose buttons a tap would reach).
class FocusScope : public Component {
 public:
  Ref<Button> first;  // focused when the screen opens; else its first reachable button
  Ref<Button> back;   // pressed by Escape / controller B (none: the keys do nothing here)
  int priority = 0;   // among screens open at once, the higher one wins
};

}  // namespace engine
