/*
 * Copies a device's output into memory and counts the pixels that are off, so that render tests
 * can state how much of a picture may differ. The size and the bytes come from the device together
 * in capture, and the counters then work on that copy alone. They compare red, green and blue and
 * leave alpha out.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/render_device.h"

namespace render_test {

// An RGBA capture with helpers for reading it back in tests.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* at(int x, int y) const {
    // Rows follow one another without padding, four bytes a pixel: in a picture 100 wide, (3, 2)
    // starts at byte (200 + 3) * 4 = 812. The range is not checked, so x and y must lie inside the
    // picture.
    return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                             4u;
  }
  int red(int x, int y) const { return at(x, y)[0]; }
  int green(int x, int y) const { return at(x, y)[1]; }
  int blue(int x, int y) const { return at(x, y)[2]; }
  // Pixels that differ from `rgb` by more than `tolerance` in any channel.
  int count_not(engine::Color rgb, int tolerance = 8) const {
    int n = 0;
    // Colour channels run from 0 to 1 and are rounded to bytes, so 0.5 becomes 128.
    const int r = static_cast<int>(std::lround(rgb.r * 255)),
              g = static_cast<int>(std::lround(rgb.g * 255)),
              b = static_cast<int>(std::lround(rgb.b * 255));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = at(x, y);
        if (std::abs(p[0] - r) > tolerance || std::abs(p[1] - g) > tolerance ||
            std::abs(p[2] - b) > tolerance)
          ++n;
      }
    }
    return n;
  }
  int count_different(const Pixels& other, int tolerance = 8) const {
    int n = 0;
    // Runs to the end of the shorter buffer; both pictures need the same width for an index to
    // mean the same place in each.
    for (std::size_t i = 0; i + 3 < rgba.size() && i + 3 < other.rgba.size(); i += 4) {
      for (int c = 0; c < 3; ++c) {
        if (std::abs(rgba[i + static_cast<std::size_t>(c)] -
                     other.rgba[i + static_cast<std::size_t>(c)]) > tolerance) {
          ++n;
          // One channel out of tolerance is enough, and leaving here keeps a pixel from counting
          // twice.
          break;
        }
      }
    }
    return n;
  }
};

inline Pixels capture(engine::render::RenderDevice& device) {
  const engine::Vec2 size = device.output_size();
  return Pixels{static_cast<int>(size.x), static_cast<int>(size.y), device.capture_rgba()};
}

}  // namespace render_test
