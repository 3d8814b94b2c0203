#pragma once

#include <string>

#include "engine/core/math.h"

namespace engine::render {

// An axis-aligned rectangle: x, y is the corner with the smallest coordinates
// (top-left in screen space, bottom-left in world space).
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;

  constexpr bool operator==(const Rect&) const = default;
  constexpr Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

// One corner of a triangle, in the current space (world or screen pixels).
struct Vertex {
  Vec2 position;
  Color color;
};

enum class Align { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom, Baseline };
enum class FontWeight { Regular, Bold };

// An orthographic view of the world: the output's pixel height shows
// `height_units` world units around `center`; the width follows the aspect.
// World y points up, screen y points down.
struct View2D {
  Vec2 center;
  float height_units = 10.0f;
};

struct WindowOptions {
  std::string title;
  int width = 540;
  int height = 960;
  // The client area's top-left corner on the desktop; centred when not placed.
  bool placed = false;
  int x = 0;
  int y = 0;
  bool fullscreen = false;
  bool vsync = true;
  bool resizable = true;
  bool high_dpi = true;
};

}  // namespace engine::render
