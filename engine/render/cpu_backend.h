#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>

#include "engine/core/math.h"
#include "engine/render/band_workers.h"
#include "engine/render/glow_cache.h"
#include "engine/render/held_pixels.h"
#include "engine/render/ripple_map.h"
#include "engine/render/row_drawing.h"

namespace engine::render {

// The CPU backend's own drawing into the output surface (ARGB, in memory):
// kept pictures blended over their rows' runs, convex outlines filled by
// rows and glows too large to keep made row by row are held (RowDrawing)
// and drawn at flush() in bands of rows on a few threads (BandWorkers); a
// ripple moves the finished output's rows (RippleMap) on the same threads.
// It owns all of that. The front (RenderDevice) has one when it draws with
// the CPU backend, made with it and never swapped, and calls it for what is
// drawn into the output itself; SDL's software renderer over the same
// surface draws the rest (into kept pictures, the world layer's effects).
class CpuBackend {
 public:
  // The surface drawn into from now on (the device's; null while it has
  // none). Whatever is held for the old one is dropped.
  void set_output(SDL_Surface* output);
  int output_height() const { return output_ ? output_->h : 0; }

  // A picture `dst.w` wide (ARGB, `owner`'s) blended by its alpha over the
  // output at `dst` over each row's run [run_start, run_end), or with
  // `run_end` null [run_start, dst.w - run_start): held until flush().
  void blend(const std::uint32_t* argb, const int* run_start, const int* run_end,
             const SDL_Rect& dst, const PixelsGeneration& owner);
  // A convex outline in output pixels: the pixels whose centres lie inside
  // get `argb`, written if opaque, else blended. Held until flush().
  void fill(std::span<const Vec2> pixel_points, std::uint32_t argb);
  // A glow at `dst` (dst.w across) in `rgb`, its rows made from `table`
  // (`owner`'s) as they are blended. Held until flush().
  void glow(const GlowCache::AlphaTable& table, const PixelsGeneration& owner, std::uint32_t rgb,
            const SDL_Rect& dst);
  bool holds_drawing() const { return !rows_.empty(); }
  // What is held drawn into the output, in bands on the helpers.
  void flush();

  // Starts the helper threads and makes the ripple's buffers for the
  // output's size now; true if anything had to be made.
  bool prepare_ripple();
  // The wave over the output as it is (flushed first); true if it moved
  // any pixel.
  bool ripple(const RippleWave& wave);

  // `frame` shown in the window: copied into the window's own surface
  // first unless it is drawn there (the CPU backend in a window).
  static void show(const SDL_Surface& frame, SDL_Window* window);

 private:
  SDL_Surface* output_ = nullptr;
  RowDrawing rows_;
  // The ripple's and the held drawing's bands go to this many threads
  // besides the caller's.
  static constexpr int kBandHelpers = 3;
  BandWorkers workers_{kBandHelpers};
  RippleMap ripple_map_;
  SDL_Point ripple_prepared_{0, 0};  // the output size the ripple's buffers were made for
};

}  // namespace engine::render
