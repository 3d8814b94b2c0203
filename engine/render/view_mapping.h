#pragma once

#include "engine/core/math.h"
#include "engine/render/render_types.h"

namespace engine::render {

// The arithmetic of a View2D on an output of a given pixel size, kept apart
// from the device so it can be checked without SDL.
struct ViewMapping {
  View2D view;
  Vec2 output;  // pixels

  float pixels_per_unit() const;
  Vec2 world_to_pixel(Vec2 world) const;
  Vec2 pixel_to_world(Vec2 pixel) const;
  // The world rectangle the output shows.
  Rect visible_world() const;
};

}  // namespace engine::render
