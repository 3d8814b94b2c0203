#include "engine/render/cpu_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/blend.h"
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

CpuBackend::~CpuBackend() {
  // Nothing held may outlive the pictures it points at (they go with the
  // base class).
  rows_.drop();
}

bool CpuBackend::open_window(SDL_Window* window) {
  set_window(window);
  if (!open_window_pixels(window)) return false;
  SDL_Surface* shown = window_pixels(window);
  return shown && adopt_window_surface(*shown);
}

bool CpuBackend::adopt_window_surface(SDL_Surface& shown) {
  // The window's pixels in the layout drawn here (32 bits, red, green and
  // blue where ARGB has them; a window ignores the top byte): drawn into
  // where they are, nothing to copy at present. Otherwise into a surface
  // of its own, converted into the window's at present.
  const Uint32 format = shown.format->format;
  if ((format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) &&
      shown.pitch % 4 == 0 && shown.pixels) {
    return make_offscreen_renderer(shown.w, shown.h, shown.pixels, shown.pitch);
  }
  return make_offscreen_renderer(shown.w, shown.h);
}

void CpuBackend::begin_frame(Color clear) {
  if (window()) {
    // The output follows the window surface's size (a resize or a switch
    // to fullscreen gives the window a new one); the kept pictures go with
    // the old size. Minimised, there may be none for now. Drawn into the
    // window's own pixels, the output follows them too.
    SDL_Surface* shown = window_pixels(window());
    const SDL_Surface* out = surface();
    if (shown && out &&
        (out->w != shown->w || out->h != shown->h ||
         ((out->flags & SDL_PREALLOC) != 0 && out->pixels != shown->pixels)))
      adopt_window_surface(*shown);
  }
  SdlBackend::begin_frame(clear);
}

void CpuBackend::output_changed() {
  rows_.drop();
}

bool CpuBackend::takes_pieces() const {
  return surface() && renderer() && SDL_GetRenderTarget(renderer()) == nullptr;
}

bool CpuBackend::blend_piece(const std::uint32_t* argb, const int* run_start, const int* run_end,
                             const SDL_Rect& dst, const PixelsGeneration& owner) {
  // SDL's blend of a texture with its own alpha, with the same rounding, but
  // over only each row's visible run and without SDL's per-blit set-up.
  if (!takes_pieces()) return false;
  pay_clear();
  SDL_RenderFlush(renderer());  // what the renderer has batched lands first
  rows_.blend(argb, dst.w, run_start, run_end, dst, inside(*surface(), dst), owner);
  return true;
}

bool CpuBackend::fill_piece(std::span<const Vec2> pixel_points, std::uint32_t argb) {
  if (!takes_pieces()) return false;
  pay_clear();
  SDL_RenderFlush(renderer());
  rows_.fill(pixel_points, argb, surface()->h);
  return true;
}

bool CpuBackend::large_glow(Vec2 c, int d, SDL_Color color) {
  // Placed as a kept glow of the same size would be.
  const SDL_Rect dst{static_cast<int>(std::lround(c.x - 0.5f * static_cast<float>(d))),
                     static_cast<int>(std::lround(c.y - 0.5f * static_cast<float>(d))), d, d};
  const std::uint32_t rgb = argb(color) & 0x00FFFFFFu;
  if (takes_pieces()) {
    large_glow_colour(color);
    count_draw();
    pay_clear();
    SDL_RenderFlush(renderer());
    rows_.glow(large_glow_table_, rgb, dst, inside(*surface(), dst), large_glow_generation_);
    return true;
  }
  SDL_Renderer* r = flushed_renderer();
  large_glow_colour(color);
  SDL_Texture* picture = SDL_GetRenderTarget(r);
  return picture && blend_large_glow_into(picture, c, d, rgb);
}

bool CpuBackend::blend_large_glow_into(SDL_Texture* picture, Vec2 c, int d, std::uint32_t rgb) {
  // A picture is pixels in memory here as well: each strip of it the glow
  // covers is read, blended on the CPU and written back, as the output is
  // blended into (SDL's own blend of a copy costs several times as much).
  SDL_Renderer* r = flushed_renderer();
  int w = 0, h = 0;
  if (SDL_QueryTexture(picture, nullptr, nullptr, &w, &h) != 0) return false;
  const SDL_Rect dst{static_cast<int>(std::lround(c.x - 0.5f * static_cast<float>(d))),
                     static_cast<int>(std::lround(c.y - 0.5f * static_cast<float>(d))), d, d};
  const SDL_Rect clip{0, 0, w, h};
  SDL_Rect area{};
  count_draw();
  if (!SDL_IntersectRect(&dst, &clip, &area)) return true;
  SDL_RenderFlush(r);
  large_glow_row_.resize(static_cast<std::size_t>(area.w) * kGlowStripRows);
  large_glow_line_.resize(static_cast<std::size_t>(d));
  for (int top = area.y; top < area.y + area.h; top += kGlowStripRows) {
    const SDL_Rect strip{area.x, top, area.w, std::min(kGlowStripRows, area.y + area.h - top)};
    if (SDL_RenderReadPixels(r, &strip, SDL_PIXELFORMAT_ARGB8888, large_glow_row_.data(),
                             area.w * 4) != 0)
      return top != area.y;  // nothing drawn yet: the caller draws it another way
    for (int k = 0; k < strip.h; ++k) {
      const int y = top + k - dst.y;
      int first = 0, last = 0;
      GlowCache::visible_columns(large_glow_table_, d, y, first, last);
      const int x0 = std::max(area.x, dst.x + first);
      const int x1 = std::min(area.x + area.w, dst.x + last);
      if (x0 >= x1) continue;
      GlowCache::row(large_glow_table_, rgb, d, y, x0 - dst.x, x1 - dst.x, large_glow_line_.data());
      blend_span(large_glow_line_.data(),
                 large_glow_row_.data() + static_cast<std::size_t>(k) * area.w + (x0 - area.x),
                 x1 - x0);
    }
    SDL_UpdateTexture(picture, &strip, large_glow_row_.data(), area.w * 4);
  }
  return true;
}

void CpuBackend::flush() {
  SDL_Surface* out = surface();
  if (rows_.empty() || !out) return;
  rows_.finish(static_cast<std::uint32_t*>(out->pixels), out->pitch / 4, out->w, out->h, &workers_);
}

bool CpuBackend::prepare_ripple() {
  const SDL_Surface* out = surface();
  if (!out) return false;
  const SDL_Point size{out->w, out->h};
  if (ripple_prepared_.x == size.x && ripple_prepared_.y == size.y) return false;
  ripple_map_.prepare(size.x, size.y, workers_);
  ripple_prepared_ = size;
  return true;
}

bool CpuBackend::ripple(const RippleWave& wave) {
  SDL_Surface* out = surface();
  if (!out || !renderer()) return false;
  pay_clear();
  flush();
  SDL_RenderFlush(renderer());
  ripple_map_.build(wave, out->w, out->h, &workers_);
  if (ripple_map_.moving_cells() == 0) return false;
  ripple_map_.apply(static_cast<std::uint32_t*>(out->pixels), out->pitch / 4, &workers_);
  return true;
}

void CpuBackend::show() {
  flush();
  if (!renderer()) return;
  if (!window()) {
    SDL_RenderPresent(renderer());
    return;
  }
  SDL_RenderFlush(renderer());
  if (surface()) show(*surface(), window());
}

void CpuBackend::show(const SDL_Surface& frame, SDL_Window* window) {
  SDL_Surface* shown = window_pixels(window);
  if (!shown) return;
  if (shown->pixels == frame.pixels) {  // drawn in place
    show_window_pixels(window);
    return;
  }
  // A resize gives the window a new surface; the frame was drawn for the
  // old size and the next one is drawn for the new (begin_frame).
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
