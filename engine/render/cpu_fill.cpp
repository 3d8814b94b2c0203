#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/render/cpu_backend.h"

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

bool CpuBackend::cpu_fill(Color color) const {
  const int alpha = to_byte(color.a);
  return !recording() && (alpha == 255 || (alpha > 0 && !drawing_backdrop())) && takes_pieces();
}

bool CpuBackend::fill_shape(const Shape& shape) {
  const Color color = shape.color;
  if (!cpu_fill(color)) return false;
  switch (shape.kind) {
    case Shape::Kind::Circle: {
      // The same corners as the renderer's triangle fan.
      const int sides =
          std::max(shape.segments > 0 ? shape.segments : auto_segments(shape.radius), 3);
      if (polygon_.capacity() < 128) polygon_.reserve(128);
      polygon_.resize(static_cast<std::size_t>(sides));
      const float step = 2.0f * kPi / static_cast<float>(sides);
      for (int i = 0; i < sides; ++i) {
        const float a = step * static_cast<float>(i);
        polygon_[static_cast<std::size_t>(i)] = {shape.center.x - std::sin(a) * shape.radius,
                                                 shape.center.y + std::cos(a) * shape.radius};
      }
      return fill_convex(polygon_, color);
    }
    case Shape::Kind::Polygon:
      return fill_convex(shape.points, color);
    case Shape::Kind::Rect: {
      const Rect& rect = shape.rect;
      const std::array<Vec2, 4> corners{Vec2{rect.x, rect.y}, Vec2{rect.x + rect.w, rect.y},
                                        Vec2{rect.x + rect.w, rect.y + rect.h},
                                        Vec2{rect.x, rect.y + rect.h}};
      // Small rectangles (a screen's dimmed background is not one) stay
      // with the renderer, whose batch they join.
      const Vec2 a = to_pixel(corners[0]), b = to_pixel(corners[1]), d = to_pixel(corners[3]);
      const float area = std::fabs((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x));
      if (area < static_cast<float>(kCpuFillMinPixels)) return false;
      return fill_convex(corners, color);
    }
    default:
      return false;
  }
}

bool CpuBackend::fill_convex(std::span<const Vec2> points, Color color) {
  // Room for the largest circle and the output's height once, so that shapes
  // growing a little later allocate nothing.
  if (pixel_points_.capacity() < 128) pixel_points_.reserve(128);
  // In output pixels from here on.
  pixel_points_.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) pixel_points_[i] = to_pixel(points[i]);
  const SDL_Color c = {to_byte(color.r), to_byte(color.g), to_byte(color.b), to_byte(color.a)};
  const std::uint32_t pixel = argb(c);
  const bool is_convex = convex(pixel_points_);
  // A translucent outline that is not convex is left to the renderer, whose
  // triangles blend each pixel once.
  if (c.a < 255 && !is_convex) return false;
  count_draw();
  if (is_convex) {
    fill_piece(pixel_points_, pixel);
    return true;
  }
  pay_clear();
  SDL_RenderFlush(renderer());  // what the renderer has batched lands first
  // Any other outline is drawn as the renderer draws it, as a fan of
  // triangles from its first point; opaque, their overlaps do not show.
  // Held together, each pixel is written once however the fan overlaps.
  const std::size_t n = pixel_points_.size();
  std::array<Vec2, 3 * RowDrawing::kFanTriangles> corners;
  std::size_t held = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const std::array<Vec2, 3> t{pixel_points_[0], pixel_points_[i], pixel_points_[i + 1]};
    if (!convex(t)) continue;
    std::copy(t.begin(), t.end(), corners.begin() + static_cast<std::ptrdiff_t>(held));
    held += 3;
    if (held == corners.size()) {
      rows_.fill_triangles(std::span<const Vec2>(corners.data(), held), pixel, surface()->h);
      held = 0;
    }
  }
  if (held > 0)
    rows_.fill_triangles(std::span<const Vec2>(corners.data(), held), pixel, surface()->h);
  return true;
}

bool CpuBackend::fill_pixel_rounded_rect(Rect pixel_rect, float radius, int corner_segments,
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
  return fill_convex(polygon_, color);
}

}  // namespace engine::render
