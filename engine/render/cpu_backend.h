#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>

#include "engine/core/math.h"
#include "engine/render/band_workers.h"
#include "engine/render/glow_cache.h"
#include "engine/render/held_pixels.h"
#include "engine/render/render_backend.h"
#include "engine/render/ripple_map.h"
#include "engine/render/row_drawing.h"

namespace engine::render {

// The CPU backend: the output is a surface of pixels in memory (ARGB), and
// what goes into it, not into a picture being kept, is drawn on the CPU.
// Kept pictures blended over their rows' runs, convex outlines filled by
// rows and glows made row by row are held (RowDrawing) and drawn at flush()
// in bands of rows on a few threads (BandWorkers); a ripple moves the
// finished output's rows (RippleMap) on the same threads. SDL's software
// renderer over the same surface draws the rest. In a window the output is
// the window surface's own pixels where their layout allows (see
// RenderDevice::adopt_window_surface), else copied into them at present.
class CpuBackend final : public RenderBackend {
 public:
  Backend kind() const override { return Backend::Cpu; }
  void set_output(SDL_Surface* output, SDL_Renderer* renderer) override;

  // Only while the renderer draws into the output itself.
  bool takes_pieces() const override;
  // Each held until flush(); false (left to the renderer) while the
  // renderer draws into a picture.
  bool blend(const std::uint32_t* argb, const int* run_start, const int* run_end,
             const SDL_Rect& dst, const PixelsGeneration& owner) override;
  bool fill(std::span<const Vec2> pixel_points, std::uint32_t argb) override;
  bool glow(const GlowCache::AlphaTable& table, const PixelsGeneration& owner, std::uint32_t rgb,
            const SDL_Rect& dst) override;

  bool ripples_output() const override { return true; }
  // Starts the helper threads too.
  bool prepare_ripple() override;
  bool ripple(const RippleWave& wave) override;

  // In bands on the helpers.
  void flush() override;
  void present(SDL_Window* window) override;

  // `frame` shown in the window: copied into the window's own surface
  // first unless it is drawn there.
  static void show(const SDL_Surface& frame, SDL_Window* window);

 private:
  SDL_Surface* output_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  RowDrawing rows_;
  // The ripple's and the held drawing's bands go to this many threads
  // besides the caller's.
  static constexpr int kBandHelpers = 3;
  BandWorkers workers_{kBandHelpers};
  RippleMap ripple_map_;
  SDL_Point ripple_prepared_{0, 0};  // the output size the ripple's buffers were made for
};

}  // namespace engine::render
