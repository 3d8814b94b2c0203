#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>

#include "engine/core/math.h"
#include "engine/render/glow_cache.h"
#include "engine/render/held_pixels.h"
#include "engine/render/render_types.h"
#include "engine/render/ripple_map.h"

namespace engine::render {

// The backend under the drawing front (RenderDevice), made with it and
// never switched. The front draws everything through SDL's renderer except
// what it hands to the backend first: a kept picture, a convex fill, a glow
// made row by row, a ripple over the finished output. Each call says whether
// the backend drew it (true) or left it to the front's renderer (false).
// The GPU backend leaves all of it to SDL's renderer; the CPU backend
// (CpuBackend) draws what goes into its output surface on the CPU.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual Backend kind() const = 0;

  // The surface drawn into and SDL's renderer over it (both null while the
  // device has none). Whatever is held for the old ones is dropped.
  virtual void set_output(SDL_Surface* output, SDL_Renderer* renderer) = 0;

  // Whether pieces handed over now would be drawn by the backend: what the
  // front makes for them (pixels instead of a texture) depends on it.
  virtual bool takes_pieces() const = 0;
  // A picture `dst.w` wide (ARGB, `owner`'s) blended by its alpha at `dst`
  // over each row's run [run_start, run_end), or with `run_end` null
  // [run_start, dst.w - run_start).
  virtual bool blend(const std::uint32_t* argb, const int* run_start, const int* run_end,
                     const SDL_Rect& dst, const PixelsGeneration& owner) = 0;
  // A convex outline in output pixels: the pixels whose centres lie inside
  // get `argb`, written if opaque, else blended.
  virtual bool fill(std::span<const Vec2> pixel_points, std::uint32_t argb) = 0;
  // A glow at `dst` (dst.w across) in `rgb`, its rows made from `table`
  // (`owner`'s) as they are blended.
  virtual bool glow(const GlowCache::AlphaTable& table, const PixelsGeneration& owner,
                    std::uint32_t rgb, const SDL_Rect& dst) = 0;

  // Whether a ripple without blur is drawn over the finished output (else
  // the front draws it through the renderer's mesh over the world layer).
  virtual bool ripples_output() const = 0;
  // Makes now what the first ripple over an output this size needs; true
  // if anything had to be made.
  virtual bool prepare_ripple() = 0;
  // The wave over the output as it is; true if it moved any pixel.
  virtual bool ripple(const RippleWave& wave) = 0;

  // What the backend holds drawn into the output: before anything the
  // renderer draws or reads (RenderDevice::flushed_renderer).
  virtual void flush() = 0;
  // The frame shown: in `window`, or offscreen (null).
  virtual void present(SDL_Window* window) = 0;
};

std::unique_ptr<RenderBackend> make_backend(Backend kind);

}  // namespace engine::render
