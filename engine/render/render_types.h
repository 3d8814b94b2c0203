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

// What draws a frame. The GPU backend hands everything to SDL's renderer as
// triangles and texture copies (a GPU's renderer in a window, SDL's software
// renderer offscreen). The CPU backend draws into a surface of pixels in
// memory: glows, kept pictures and filled shapes in bands of rows on a few
// threads, the ripple moved row by row, SDL's software renderer for the
// rest; a window shows that surface through its own window surface.
enum class Backend { Gpu, Cpu };
inline const char* backend_name(Backend b) {
  return b == Backend::Cpu ? "cpu" : "gpu";
}

// The backend a window asks for: Auto takes the CPU backend when the
// renderer SDL offers draws in software anyway (SDL's "software" renderer,
// or OpenGL on Mesa's llvmpipe or softpipe), the GPU one otherwise.
enum class BackendChoice { Auto, Gpu, Cpu };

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
  BackendChoice backend = BackendChoice::Auto;
};

}  // namespace engine::render
