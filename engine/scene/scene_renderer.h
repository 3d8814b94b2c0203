#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Engine;
class Renderer;
class SpriteRenderer;
class LineRenderer;
class ParticleSystemRenderer;
namespace render {
class RenderDevice;
}

// Draws the current scene: the camera's view of the world (sprites, line
// renderers and particle systems together by order, then particle bursts),
// the image effects in order (blur, ripple), then every canvas of the
// interface on top.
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
  void draw_line(const LineRenderer& line);
  void draw_particles(const ParticleSystemRenderer& renderer);

  enum class Kind { Sprite, Line, Particles };
  struct Item {
    int order;
    std::uint32_t slot;  // the object's slot: equal orders draw in object order
    Kind kind;
    const Renderer* renderer;
  };
  render::RenderDevice& device_;
  std::vector<Item> items_;
  std::vector<Vec2> points_;
};

}  // namespace engine
