#pragma once

#include "engine/core/math.h"

namespace engine::render {

// Places local art in the current space: scale first, then rotate
// (counter-clockwise degrees), then move to `position`.
struct Transform2D {
  Vec2 position;
  float rotation_degrees = 0.0f;
  Vec2 scale{1.0f, 1.0f};

  Vec2 apply(Vec2 local) const {
    return position + rotate({local.x * scale.x, local.y * scale.y}, rotation_degrees);
  }
};

}  // namespace engine::render
