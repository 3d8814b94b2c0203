#include "engine/render/cpu_backend.h"

#include <algorithm>
#include <cstring>

#include "engine/render/window_pixels.h"

namespace engine::render {

namespace {

// The part of `dst` inside `out`; empty when none.
SDL_Rect inside(const SDL_Surface& out, const SDL_Rect& dst) {
  const SDL_Rect clip{0, 0, out.w, out.h};
  SDL_Rect area{0, 0, 0, 0};
  if (!SDL_IntersectRect(&dst, &clip, &area)) return SDL_Rect{0, 0, 0, 0};
  return area;
}

}  // namespace

void CpuBackend::set_output(SDL_Surface* output, SDL_Renderer* renderer) {
  rows_.drop();
  output_ = output;
  renderer_ = renderer;
}

bool CpuBackend::takes_pieces() const {
  return output_ && renderer_ && SDL_GetRenderTarget(renderer_) == nullptr;
}

bool CpuBackend::blend(const std::uint32_t* argb, const int* run_start, const int* run_end,
                       const SDL_Rect& dst, const PixelsGeneration& owner) {
  // SDL's blend of a texture with its own alpha, with the same rounding, but
  // over only each row's visible run and without SDL's per-blit set-up.
  if (!takes_pieces()) return false;
  SDL_RenderFlush(renderer_);  // what the renderer has batched lands first
  rows_.blend(argb, dst.w, run_start, run_end, dst, inside(*output_, dst), owner);
  return true;
}

bool CpuBackend::fill(std::span<const Vec2> pixel_points, std::uint32_t argb) {
  if (!takes_pieces()) return false;
  SDL_RenderFlush(renderer_);
  rows_.fill(pixel_points, argb, output_->h);
  return true;
}

bool CpuBackend::glow(const GlowCache::AlphaTable& table, const PixelsGeneration& owner,
                      std::uint32_t rgb, const SDL_Rect& dst) {
  if (!takes_pieces()) return false;
  SDL_RenderFlush(renderer_);
  rows_.glow(table, rgb, dst, inside(*output_, dst), owner);
  return true;
}

void CpuBackend::flush() {
  if (rows_.empty() || !output_) return;
  rows_.finish(static_cast<std::uint32_t*>(output_->pixels), output_->pitch / 4, output_->w,
               output_->h, &workers_);
}

bool CpuBackend::prepare_ripple() {
  if (!output_) return false;
  const SDL_Point size{output_->w, output_->h};
  if (ripple_prepared_.x == size.x && ripple_prepared_.y == size.y) return false;
  ripple_map_.prepare(size.x, size.y, workers_);
  ripple_prepared_ = size;
  return true;
}

bool CpuBackend::ripple(const RippleWave& wave) {
  if (!output_ || !renderer_) return false;
  flush();
  SDL_RenderFlush(renderer_);
  ripple_map_.build(wave, output_->w, output_->h, &workers_);
  if (ripple_map_.moving_cells() == 0) return false;
  ripple_map_.apply(static_cast<std::uint32_t*>(output_->pixels), output_->pitch / 4, &workers_);
  return true;
}

void CpuBackend::present(SDL_Window* window) {
  flush();
  if (!renderer_) return;
  if (!window) {
    SDL_RenderPresent(renderer_);
    return;
  }
  SDL_RenderFlush(renderer_);
  if (output_) show(*output_, window);
}

void CpuBackend::show(const SDL_Surface& frame, SDL_Window* window) {
  SDL_Surface* shown = window_pixels(window);
  if (!shown) return;
  if (shown->pixels == frame.pixels) {  // drawn in place
    show_window_pixels(window);
    return;
  }
  // A resize gives the window a new surface; the frame was drawn for the
  // old size and the next one is drawn for the new (RenderDevice::begin_frame).
  const int w = std::min(shown->w, frame.w), h = std::min(shown->h, frame.h);
  const Uint32 format = shown->format->format;
  if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
    // The same bytes (a window ignores the alpha byte): rows copied as they are.
    SDL_LockSurface(shown);
    for (int y = 0; y < h; ++y) {
      std::memcpy(
          static_cast<Uint8*>(shown->pixels) + static_cast<std::ptrdiff_t>(y) * shown->pitch,
          static_cast<const Uint8*>(frame.pixels) + static_cast<std::ptrdiff_t>(y) * frame.pitch,
          static_cast<std::size_t>(w) * 4u);
    }
    SDL_UnlockSurface(shown);
  } else {
    SDL_Surface* source = const_cast<SDL_Surface*>(&frame);  // SDL's blit takes no const
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_Rect area{0, 0, w, h};
    SDL_BlitSurface(source, &area, shown, &area);
  }
  show_window_pixels(window);
}

}  // namespace engine::render
