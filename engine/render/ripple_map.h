#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/effects.h"

namespace engine::render {

// The ripple's wave in output pixels: how far a point of the picture moves
// outwards from the centre at each distance. All lengths scale with the
// output height, so the look is the same on every screen.
struct RippleWave {
  RippleWave(const RippleSettings& ripple, Vec2 center_pixel, float output_height);
  // Outward shift in pixels of the picture's point `r` pixels from the centre.
  float shift(float r) const;

  Vec2 center;
  float amplitude = 0.0f;
  float wavelength = 1.0f;
  float travelled = 0.0f;  // how far the wave has run out, in pixels
  float falloff = 1.0f;
};

// The ripple drawn on the CPU: for every output pixel, the pixel of the
// unrippled picture it shows. The wave moves a point at distance r to
// r + shift(r); that map only ever grows with r, so it is inverted once per
// frame in a table by distance, and the inverse is sampled on a coarse grid
// whose cells are filled by linear steps along each row. Cells the wave moves
// by less than half a pixel are left as they are.
class RippleMap {
 public:
  static constexpr int kCell = 8;  // grid spacing in pixels

  // Builds the map for an output of `width` x `height` pixels.
  void build(const RippleWave& wave, int width, int height);
  // The picture's point shown at output pixel (x, y), before rounding.
  Vec2 source_of(float x, float y) const;
  // Ripples `pixels` (`width` x `height`, rows `pitch` pixels apart) in
  // place. Pixels the wave leaves where they are are not touched.
  void apply(std::uint32_t* pixels, int pitch);
  // Grid cells that move anything (0: the wave shows nowhere).
  int moving_cells() const { return moving_cells_; }

 private:
  float source_radius(float r) const;

  Vec2 center_;
  int width_ = 0, height_ = 0;
  int nodes_x_ = 0, nodes_y_ = 0;
  int moving_cells_ = 0;
  int max_rows_ = 0;            // the most rows any source lies above or below its pixel
  std::vector<float> forward_;  // r + shift(r) at whole r
  std::vector<float> inverse_;  // the distance whose point shows at whole r
  // Per grid node, the source minus the node in 1/65536 pixel.
  std::vector<std::int32_t> dx_, dy_;
  std::vector<std::uint8_t> moving_;  // per cell
  std::vector<std::uint32_t> ring_;   // the picture's rows around the band being written
};

}  // namespace engine::render
