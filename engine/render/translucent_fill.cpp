#include <algorithm>
#include <cmath>

#include "engine/core/math.h"
#include "engine/render/blend.h"
#include "engine/render/render_device.h"

namespace engine::render {

bool RenderDevice::fill_rect_on_cpu(Rect rect, Color color) {
  if (!cpu_blend_on_ || !surface_ || window_ || art_recording_ ||
      SDL_GetRenderTarget(renderer_.get()) != nullptr)
    return false;
  const Vec2 a = to_pixel({rect.x, rect.y});
  const Vec2 b = to_pixel({rect.x + rect.w, rect.y + rect.h});
  const Vec2 c = to_pixel({rect.x + rect.w, rect.y});
  // Only a rectangle that stays one on screen (no turn in the way).
  if (std::abs(a.y - c.y) > 1e-3f || std::abs(b.x - c.x) > 1e-3f) return false;
  SDL_Surface* out = surface_.get();
  // The pixels whose centres lie inside, as the renderer's triangles fill them.
  const int x0 = std::max(0, static_cast<int>(std::ceil(std::min(a.x, b.x) - 0.5f)));
  const int x1 = std::min(out->w, static_cast<int>(std::ceil(std::max(a.x, b.x) - 0.5f)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(std::min(a.y, b.y) - 0.5f)));
  const int y1 = std::min(out->h, static_cast<int>(std::ceil(std::max(a.y, b.y) - 0.5f)));
  if (x0 >= x1 || y0 >= y1) return true;
  // Small rectangles stay with the renderer, whose batch they join.
  if ((x1 - x0) * (y1 - y0) < kCpuFillMinPixels) return false;

  // Written straight into the output: what the CPU holds to draw goes first.
  SDL_RenderFlush(sdl());
  ++draws_since_clear_;
  const std::uint32_t alpha = to_byte(color.a);
  const std::uint32_t pixel = (alpha << 24) | (static_cast<std::uint32_t>(to_byte(color.r)) << 16) |
                              (static_cast<std::uint32_t>(to_byte(color.g)) << 8) |
                              to_byte(color.b);
  const auto width = static_cast<std::size_t>(x1 - x0);
  if (fill_row_.size() < width || fill_row_.front() != pixel) fill_row_.assign(width, pixel);
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out->pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * out->pitch) +
                x0;
    if (alpha == 255)
      std::fill_n(row, width, pixel);
    else
      blend_span(fill_row_.data(), row, x1 - x0);
  }
  return true;
}

bool RenderDevice::fill_rounded_rect_on_cpu(Rect pixel_rect, float radius, int corner_segments,
                                            Color color) {
  const Rect& r = pixel_rect;
  // Buttons and other small ones stay with the panel cache.
  if (!cpu_fill(color) || std::fabs(r.w * r.h) < static_cast<float>(kCpuFillMinPixels))
    return false;
  radius = std::clamp(radius, 0.0f, 0.5f * std::min(std::fabs(r.w), std::fabs(r.h)));
  // The outline through the same corners as the renderer's quarter discs,
  // one corner after the other (the four arcs make one convex outline).
  const Vec2 corners[4] = {{r.x + r.w - radius, r.y + r.h - radius},
                           {r.x + radius, r.y + r.h - radius},
                           {r.x + radius, r.y + radius},
                           {r.x + r.w - radius, r.y + radius}};
  const int steps = radius > 0.0f ? std::max(corner_segments, 1) : 0;
  const float step = steps > 0 ? 0.5f * kPi / static_cast<float>(steps) : 0.0f;
  if (polygon_.capacity() < 128) polygon_.reserve(128);
  polygon_.clear();
  for (int c = 0; c < 4; ++c) {
    const float start = 0.5f * kPi * static_cast<float>(c);
    for (int i = 0; i <= steps; ++i) {
      const float a = start + step * static_cast<float>(i);
      polygon_.push_back(
          {corners[c].x + std::cos(a) * radius, corners[c].y + std::sin(a) * radius});
    }
  }
  return fill_convex_on_cpu(polygon_, color);
}

}  // namespace engine::render
