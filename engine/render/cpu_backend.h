#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/band_workers.h"
#include "engine/render/glow_cache.h"
#include "engine/render/held_pixels.h"
#include "engine/render/ripple_map.h"
#include "engine/render/row_drawing.h"
#include "engine/render/sdl_backend.h"

namespace engine::render {

// The CPU backend: the output is a surface of pixels in memory (ARGB), and
// what goes into it, not into a picture being kept, is drawn on the CPU.
// Kept pictures blended over their rows' runs, convex outlines filled by
// rows and glows made row by row are held (RowDrawing) and drawn at flush()
// in bands of rows on a few threads (BandWorkers); a ripple moves the
// finished output's rows (RippleMap) on the same threads. SDL's software
// renderer over the same surface draws the rest (see SdlBackend). In a
// window the output is the window surface's own pixels where their layout
// allows (see adopt_window_surface), else copied into them at present.
class CpuBackend final : public SdlBackend {
 public:
  using SdlBackend::SdlBackend;
  ~CpuBackend() override;
  CpuBackend(const CpuBackend&) = delete;
  CpuBackend& operator=(const CpuBackend&) = delete;

  const char* name() const override { return "cpu"; }
  // Shown through `window`'s own surface, SDL's framebuffer acceleration
  // off (so no GPU path is involved). False when the window has no surface.
  bool open_window(SDL_Window* window);
  bool waits_for_display() const override { return false; }
  void begin_frame(Color clear) override;

  // `frame` shown in the window: copied into the window's own surface
  // first unless it is drawn there.
  static void show(const SDL_Surface& frame, SDL_Window* window);

 protected:
  void output_changed() override;
  // Only while the renderer draws into the output itself.
  bool takes_pieces() const override;
  bool needs_picture_pixels() const override { return true; }
  bool defers_clear() const override { return true; }
  // Each held until flush(); false (left to the renderer) while the
  // renderer draws into a picture.
  bool blend_piece(const std::uint32_t* argb, const int* run_start, const int* run_end,
                   const SDL_Rect& dst, const PixelsGeneration& owner) override;
  bool fill_piece(std::span<const Vec2> pixel_points, std::uint32_t argb) override;
  // Circles, convex polygons and large rectangles filled by rows (the
  // renderer's triangles walk their whole bounding boxes, and blend each
  // through a scratch surface of their own).
  bool fill_shape(const Shape& shape) override;
  // A large opaque rounded rectangle in output pixels (a card) is filled
  // row by row too: cheaper than the copy of a kept panel.
  bool fill_pixel_rounded_rect(Rect pixel_rect, float radius, int corner_segments,
                               Color color) override;
  // Into the output: blended row by row as it is computed, no texture,
  // nothing kept. Into a kept picture: the picture's strips read, blended
  // and written back.
  bool large_glow(Vec2 c, int d, SDL_Color color) override;
  bool ripples_output() const override { return true; }
  // Starts the helper threads too.
  bool prepare_ripple() override;
  bool ripple(const RippleWave& wave) override;
  // In bands on the helpers.
  void flush() override;
  void show() override;

 private:
  bool adopt_window_surface(SDL_Surface& shown);
  bool cpu_fill(Color color) const;
  // Any opaque outline: convex ones at once, others as the fan the renderer
  // would draw. A translucent one only if it is convex (false: not drawn).
  bool fill_convex(std::span<const Vec2> points, Color color);
  // A rectangle smaller than this stays in the renderer's batch.
  static constexpr int kCpuFillMinPixels = 256 * 256;
  bool blend_large_glow_into(SDL_Texture* picture, Vec2 c, int d, std::uint32_t rgb);

  RowDrawing rows_;
  // The ripple's and the held drawing's bands go to this many threads
  // besides the caller's.
  static constexpr int kBandHelpers = 3;
  BandWorkers workers_{kBandHelpers};
  RippleMap ripple_map_;
  SDL_Point ripple_prepared_{0, 0};  // the output size the ripple's buffers were made for
  std::vector<Vec2> polygon_, pixel_points_;
  std::vector<std::uint32_t> large_glow_line_;
};

}  // namespace engine::render
