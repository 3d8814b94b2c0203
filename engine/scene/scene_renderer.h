#pragma once

#include <vector>

#include "engine/core/math.h"

namespace engine {

class Engine;
class SpriteRenderer;
namespace render {
class RenderDevice;
}

// Draws the current scene: the camera's view of the world (sprites by order,
// particle bursts), the image effects in order (blur, ripple), then every
// canvas of the interface on top.
class SceneRenderer {
 public:
  explicit SceneRenderer(render::RenderDevice& device) : device_(device) {}

  void draw(Engine& engine);

  // The world height the camera shows for an output size (portrait windows
  // widen it so the arena's width fits).
  static float view_height_for(float view_height, float min_view_width, float zoom, Vec2 output);

  // The ring around the control that keyboard and controller focus.
  Color focus_color = Color::hex(0xFFFFFF, 0.9f);

 private:
  void draw_world(Engine& engine);
  void draw_ui(Engine& engine);
  void draw_focus(Engine& engine);
  render::RenderDevice& device_;
  std::vector<SpriteRenderer*> sprites_;
};

}  // namespace engine
