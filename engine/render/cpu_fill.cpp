#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/render/render_device.h"

namespace engine::render {

namespace {

// Whether the points turn the same way at every corner (either winding).
bool convex(std::span<const Vec2> p) {
  const std::size_t n = p.size();
  if (n < 3) return false;
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
    const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (cross == 0.0f) continue;
    const int s = cross > 0.0f ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return sign != 0;
}

}  // namespace

bool RenderDevice::cpu_fill(Color color) const {
  const int alpha = to_byte(color.a);
  return cpu_blend_on_ && surface_ && !window_ && !art_recording_ &&
         (alpha == 255 || (alpha > 0 && !drawing_backdrop_)) &&
         SDL_GetRenderTarget(renderer_.get()) == nullptr;
}

bool RenderDevice::fill_convex_on_cpu(std::span<const Vec2> points, Color color) {
  // Room for the largest circle and the output's height once, so that shapes
  // growing a little later allocate nothing.
  if (pixel_points_.capacity() < 128) pixel_points_.reserve(128);
  // In output pixels from here on.
  pixel_points_.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) pixel_points_[i] = to_pixel(points[i]);
  const SDL_Color c = {to_byte(color.r), to_byte(color.g), to_byte(color.b), to_byte(color.a)};
  const std::uint32_t pixel = (static_cast<std::uint32_t>(c.a) << 24) |
                              (static_cast<std::uint32_t>(c.r) << 16) |
                              (static_cast<std::uint32_t>(c.g) << 8) | c.b;
  const bool is_convex = convex(pixel_points_);
  // A translucent outline that is not convex is left to the renderer, whose
  // triangles blend each pixel once.
  if (c.a < 255 && !is_convex) return false;
  SDL_RenderFlush(renderer_.get());
  ++draws_since_clear_;
  if (is_convex) {
    fill_pixel_polygon(pixel_points_, pixel);
    return true;
  }
  // Any other outline is drawn as the renderer draws it, as a fan of
  // triangles from its first point; opaque, their overlaps do not show.
  const std::size_t n = pixel_points_.size();
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const std::array<Vec2, 3> t{pixel_points_[0], pixel_points_[i], pixel_points_[i + 1]};
    if (convex(t)) fill_pixel_polygon(t, pixel);
  }
  return true;
}

void RenderDevice::fill_pixel_polygon(std::span<const Vec2> pixel_points, std::uint32_t pixel) {
  rows_.fill(pixel_points, pixel, surface_->h);
}

}  // namespace engine::render
