#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/band_workers.h"
#include "engine/render/glow_cache.h"
#include "engine/render/held_pixels.h"

namespace engine::render {

// What the CPU backend draws into its output (blended pictures, filled
// outlines), held in order and drawn later in bands of rows at the same time:
// each band runs every piece over its own rows, so every pixel sees the same
// pieces in the same order as drawn one after the other, and comes out the
// same. Whatever else reads or draws into the output must finish() first,
// and the pixels a held picture points at must live until then: each piece
// names their owner, whose generation finish() checks in debug builds (see
// PixelsGeneration). Nothing is allocated once the buffers have grown to a
// frame's worth.
class RowDrawing {
 public:
  RowDrawing();
  // A picture's pixels (`pitch` apart) blended by their alpha over the
  // output, its top left corner at (dst.x, dst.y), over each row's run
  // [run_start[row], run_end[row]) of the picture, or with `run_end` null
  // [run_start[row], dst.w - run_start[row]) (a picture symmetric both ways).
  // `area` is the part of dst inside the output. The pixels and the runs
  // are `owner`'s.
  void blend(const std::uint32_t* pixels, int pitch, const int* run_start, const int* run_end,
             const SDL_Rect& dst, const SDL_Rect& area, const PixelsGeneration& owner);
  // A convex outline in output pixels: the pixels whose centres lie inside
  // get `pixel`, written if opaque, else blended by its alpha. `height`: the
  // output's.
  void fill(std::span<const Vec2> pixel_points, std::uint32_t pixel, int height);
  // Opaque triangles (three corners each in `corners`, output pixels) drawn
  // as fill() would draw them one after the other, but each pixel once: a
  // row's spans are joined before they are written. At most kFanTriangles.
  void fill_triangles(std::span<const Vec2> corners, std::uint32_t pixel, int height);
  static constexpr std::size_t kFanTriangles = 32;
  // A glow `dst.w` pixels across (GlowCache::row with `table`, `owner`'s,
  // and `rgb`), its rows made as they are blended.
  void glow(const GlowCache::AlphaTable& table, std::uint32_t rgb, const SDL_Rect& dst,
            const SDL_Rect& area, const PixelsGeneration& owner);
  bool empty() const { return pieces_.empty(); }
  std::size_t pending() const { return pieces_.size(); }
  // Draws what is held into `pixels` (`width` x `height`, rows `pitch`
  // pixels apart) with `workers`, and forgets it.
  void finish(std::uint32_t* pixels, int pitch, int width, int height, BandWorkers* workers);
  // Forgets what is held without drawing it (the output is going away).
  void drop();

 private:
  enum class Kind : std::uint8_t { kBlend, kFill, kGlow, kTriangles };
  struct Piece {
    Kind kind = Kind::kBlend;
    std::uint32_t pixel = 0;                       // fill
    std::uint32_t first_point = 0;                 // fill, triangles: into points_
    std::uint32_t points = 0;                      // fill, triangles
    const std::uint32_t* source = nullptr;         // blend
    const GlowCache::AlphaTable* table = nullptr;  // glow
    const PixelsGeneration* owner = nullptr;       // blend, glow: of the pixels or the table
    std::uint64_t generation = 0;                  // the owner's when held
    int pitch = 0;
    const int* run_start = nullptr;
    const int* run_end = nullptr;
    SDL_Rect dst{};
    int left = 0, right = 0;  // blend: the output columns it may touch, [left, right)
    int top = 0, bottom = 0;  // the output rows it touches, [top, bottom)
  };
  struct Band {
    std::vector<float> left, right;  // a fill's span ends per row of the band
    std::vector<std::uint32_t> row;  // a glow's row
  };
  // A new piece of `kind` placed at `dst`, touching `area` of the output.
  Piece& add_over(Kind kind, const SDL_Rect& dst, const SDL_Rect& area,
                  const PixelsGeneration& owner);
  // Debug builds: every piece's pixels still their owner's (asserts).
  void check_owners() const;
  void draw_band(int first_row, int end_row, Band& band) const;
  void fill_rows(const Piece& p, int first_row, int end_row, Band& band) const;
  void triangle_rows(const Piece& p, int first_row, int end_row) const;
  void blend_rows(const Piece& p, int first_row, int end_row) const;
  void glow_rows(const Piece& p, int first_row, int end_row, Band& band) const;

  std::vector<Piece> pieces_;
  std::int64_t area_ = 0;  // pixels the pieces held cover at most
  std::vector<Vec2> points_;
  std::vector<Band> bands_;
  // While finishing.
  std::uint32_t* pixels_ = nullptr;
  int pitch_ = 0, width_ = 0, height_ = 0, band_count_ = 0;
};

}  // namespace engine::render
