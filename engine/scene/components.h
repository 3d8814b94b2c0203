#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

namespace render {
class RenderDevice;
}

// Named float parameters of an image effect's material, and a main colour
// that tints whatever a renderer draws with it.
class Material {
 public:
  void set_float(std::string_view name, float value);
  float get_float(std::string_view name) const;
  bool has(std::string_view name) const;

  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }

 private:
  std::vector<std::pair<std::string, float>> params_;
  Color color_ = Color::white();
};

// What every drawn component has: its own material (the main colour
// multiplies its colours) and a draw order shared by all kinds of renderer
// (higher draws later; equal orders draw in object order).
class Renderer : public Component {
 public:
  Material material;
  int order = 0;
};

// Procedural art drawn at the object's world transform. `draw` receives the
// device (already in world space), the object's world position, rotation and
// scale, and the renderer's colour times its material's main colour; code
// changes the colour (a blinking turret).
class SpriteRenderer : public Renderer {
 public:
  using Draw = std::function<void(render::RenderDevice&, Vec2 position, float rotation, Vec2 scale,
                                  Color color)>;
  Color color = Color::white();
  Draw draw;
  bool visible = true;
};

// A polyline of `position_count()` points, drawn `width_multiplier` world
// units wide in `color` (times the material's main colour). Points are world
// coordinates, or local to the object when `use_world_space` is false; z is
// kept but not drawn. Setting the points reuses the line's storage.
class LineRenderer : public Renderer {
 public:
  bool enabled = true;
  bool use_world_space = true;
  float width_multiplier = 0.1f;
  Color color = Color::white();

  int position_count() const { return static_cast<int>(points_.size()); }
  // Grows with new points at the origin or drops points from the end.
  void set_position_count(int count);
  Vec3 get_position(int index) const { return points_[static_cast<std::size_t>(index)]; }
  void set_position(int index, Vec3 p) { points_[static_cast<std::size_t>(index)] = p; }
  // Sets as many points as both have, from the first.
  void set_positions(std::span<const Vec3> points);
  std::span<const Vec3> positions() const { return points_; }

  // Everything but the points: what a copy of a template line takes.
  void copy_settings_from(const LineRenderer& other);

 private:
  std::vector<Vec3> points_;
};

// Named boolean parameters that drive a scene's animations.
class Animator : public Component {
 public:
  void set_bool(std::string_view name, bool value);
  bool get_bool(std::string_view name) const;
  // Every parameter set so far, in the order first set.
  const std::vector<std::pair<std::string, bool>>& parameters() const { return params_; }

 private:
  std::vector<std::pair<std::string, bool>> params_;
};

// The orthographic game camera: centre, the world height it shows, and an
// offset that the camera shake moves.
class Camera2D : public Component {
 public:
  float view_height = 12.0f;
  float min_view_width = 0.0f;  // portrait windows widen the height to keep this
  Color background = Color::hex(0x0A0E1A);
  Vec2 shake_offset{};
  float zoom = 1.0f;  // > 1 shows less
  // What the frame starts from: the background colour, or the sky box drawn
  // at the camera behind everything else (the colour without one).
  enum class Clear { SolidColor, Skybox };
  Clear clear = Clear::SolidColor;
  SpriteRenderer::Draw skybox;
};

// Eases a UI element between two poses while an animator boolean turns on
// and off, in real time, so a panel still opens while the time scale is 0.
// With `hide_when_off`, the target is hidden once it is fully off and shown
// as soon as the boolean turns on.
class AnimatorTween : public Behaviour {
 public:
  struct Pose {
    Vec2 position{};  // the element's anchored position
    float scale = 1.0f;
    float alpha = 1.0f;
  };
  Ref<Animator> animator;
  std::string parameter;
  ObjectRef target;
  Pose off, on;
  float seconds = 0.3f;
  bool hide_when_off = true;

  float progress() const { return t_; }  // 0 off .. 1 on
  void awake() override;
  void late_update() override;

 private:
  void apply();
  float t_ = 0.0f;
};

// The full-screen blur image effect; the scene has one, switched on and off.
class BlurEffect : public Component {
 public:
  bool enabled = false;
  float strength = 1.0f;
};

// The ripple image effect: draws the frame through a material that carries
// "_CenterX", "_CenterY" and "_Amount".
class RippleEffect : public Component {
 public:
  Material material;
};

}  // namespace engine
