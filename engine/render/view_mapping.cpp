#include "engine/render/view_mapping.h"

#include <algorithm>

namespace engine::render {

float ViewMapping::pixels_per_unit() const {
  // A zero or negative height would divide by zero downstream; a one-unit view
  // at least keeps every coordinate finite.
  const float units = view.height_units > 0.0f ? view.height_units : 1.0f;
  return std::max(output.y, 1.0f) / units;
}

Vec2 ViewMapping::world_to_pixel(Vec2 world) const {
  const float s = pixels_per_unit();
  return {output.x * 0.5f + (world.x - view.center.x) * s,
          output.y * 0.5f - (world.y - view.center.y) * s};
}

Vec2 ViewMapping::pixel_to_world(Vec2 pixel) const {
  const float s = pixels_per_unit();
  return {view.center.x + (pixel.x - output.x * 0.5f) / s,
          view.center.y - (pixel.y - output.y * 0.5f) / s};
}

Rect ViewMapping::visible_world() const {
  const float s = pixels_per_unit();
  const float w = output.x / s;
  const float h = output.y / s;
  return {view.center.x - w * 0.5f, view.center.y - h * 0.5f, w, h};
}

}  // namespace engine::render
