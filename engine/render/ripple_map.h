#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/band_workers.h"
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

  // Builds the map for an output of `width` x `height` pixels (its grid's
  // rows shared among `workers`, when given).
  void build(const RippleWave& wave, int width, int height, BandWorkers* workers = nullptr);
  // Makes now the memory a full-strength wave over an output of this size
  // rippled by `workers` needs, so that the first ripple makes none.
  void prepare(int width, int height, BandWorkers& workers);
  // The picture's point shown at output pixel (x, y), before rounding.
  Vec2 source_of(float x, float y) const;
  // Ripples `pixels` (`width` x `height`, rows `pitch` pixels apart) in
  // place. Pixels the wave leaves where they are are not touched. With
  // `workers`, bands of rows are rippled at the same time, with the same
  // result.
  void apply(std::uint32_t* pixels, int pitch, BandWorkers* workers = nullptr);
  // Grid cells that move anything (0: the wave shows nowhere).
  int moving_cells() const { return moving_cells_; }

 private:
  float source_radius(float r) const;
  // A band of whole grid rows [first_cell_row, end_cell_row), with the
  // picture's rows it reads kept apart from the picture it writes.
  struct Band {
    int first_cell_row = 0, end_cell_row = 0;
    std::vector<std::uint32_t> ring;   // the rows around the band's rows being written
    std::vector<std::uint32_t> below;  // the rows after the band, which another band writes
  };
  // Keeps what band `b` reads of the rows other bands write (before any of
  // them writes), then ripples its rows.
  void keep_edges(Band& b) const;
  void write(Band& b) const;
  // The grid and its per-node and per-cell tables for an output this size.
  void size_grid(int width, int height);
  // How many rows beyond a band its pixels may read, and the ring that holds them.
  void set_reach(int rows);
  // The grid's nodes in rows [j0, j1).
  void place_nodes(int j0, int j1);
  // How many bands an output's rows are rippled in, and their buffers.
  int bands_for(int workers_threads) const;
  void size_bands(int count);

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
  std::vector<Band> bands_;
  std::uint32_t* pixels_ = nullptr;  // the picture being rippled
  int pitch_ = 0;
  int reach_ = 0;  // rows a pixel's source may lie above or below it, with slack
  int ring_rows_ = 0;
};

}  // namespace engine::render
