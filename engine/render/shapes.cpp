/*
 * Turns simple outlines into flat or gradient triangle lists by appending to the caller's vector,
 * three vertices per triangle and no shared indices. Round shapes walk corners around a circle,
 * remember the previous corner and add a fan triangle or a ring quad per step; the plain circle
 * and ring only pass their arguments on to the polygon and the gradient ring. Nothing is kept
 * between calls and earlier vertices are left alone, so shapes can be stacked in one vector. The
 * last two functions then rework a span of finished vertices in place.
 */
#include "engine/render/shapes.h"

#include <algorithm>
#include <cmath>

namespace engine::render::shapes {

namespace {

// With y pointing up, growing angles turn counter-clockwise: at a quarter turn sin is 1 and cos is
// 0, so the point lies at center.x - radius, level with the centre.
Vec2 on_circle(Vec2 center, float radius, float radians) {
  // Angle 0 is local +y, so polygons and stars stand on a flat base.
  return {center.x - std::sin(radians) * radius, center.y + std::cos(radians) * radius};
}

void push(std::vector<Vertex>& out, Vec2 p, Color c) {
  out.push_back({p, c});
}

// Splits the quad along its a-c diagonal into a-b-c and a-c-d. Both halves use the same colours at
// a and c, so a gradient meets without a step on the diagonal.
void push_quad(std::vector<Vertex>& out, Vec2 a, Color ca, Vec2 b, Color cb, Vec2 c, Color cc,
               Vec2 d, Color cd) {
  // a-b-c-d in order around the quad.
  push(out, a, ca);
  push(out, b, cb);
  push(out, c, cc);
  push(out, a, ca);
  push(out, c, cc);
  push(out, d, cd);
}

}  // namespace

void append_triangle(std::vector<Vertex>& out, Vec2 a, Vec2 b, Vec2 c, Color color) {
  push(out, a, color);
  push(out, b, color);
  push(out, c, color);
}

void append_convex(std::vector<Vertex>& out, std::span<const Vec2> points, Color color) {
  // Five points give the triangles 0-1-2, 0-2-3 and 0-3-4. Testing i + 1 < size() avoids size() -
  // 1, which would wrap to a huge value for an empty span.
  for (std::size_t i = 1; i + 1 < points.size(); ++i)
    append_triangle(out, points[0], points[i], points[i + 1], color);
}

void append_regular_polygon(std::vector<Vertex>& out, Vec2 center, float radius, int sides,
                            Color color, float rotation_degrees) {
  if (sides < 3) return;
  const float step = 2.0f * kPi / static_cast<float>(sides);
  const float start = rotation_degrees * kDegToRad;
  Vec2 prev = on_circle(center, radius, start);
  for (int i = 1; i <= sides; ++i) {
    // Each angle is worked out from i instead of being summed up, so rounding errors do not grow
    // along the way. The step i == sides comes back to the first corner and closes the shape: six
    // sides give 60 degree steps and 18 vertices.
    const Vec2 cur = on_circle(center, radius, start + step * static_cast<float>(i));
    append_triangle(out, center, prev, cur, color);
    prev = cur;
  }
}

void append_circle(std::vector<Vertex>& out, Vec2 center, float radius, Color color, int segments) {
  // The polygon builder adds nothing below three sides, so the count is raised here and a low one
  // still gives a triangle.
  append_regular_polygon(out, center, radius, std::max(segments, 3), color);
}

void append_ring(std::vector<Vertex>& out, Vec2 center, float inner_radius, float outer_radius,
                 Color color, int segments) {
  append_gradient_ring(out, center, inner_radius, outer_radius, color, color, segments);
}

void append_gradient_ring(std::vector<Vertex>& out, Vec2 center, float inner_radius,
                          float outer_radius, Color inner, Color outer, int segments) {
  segments = std::max(segments, 3);
  // At an inner radius of 0 the ring becomes a full disc: both inner corners of a quad fall on the
  // centre, so its second triangle has no area.
  inner_radius = std::max(inner_radius, 0.0f);
  if (outer_radius <= inner_radius) return;
  const float step = 2.0f * kPi / static_cast<float>(segments);
  Vec2 pi = on_circle(center, inner_radius, 0.0f);
  Vec2 po = on_circle(center, outer_radius, 0.0f);
  for (int i = 1; i <= segments; ++i) {
    const float a = step * static_cast<float>(i);
    const Vec2 ci = on_circle(center, inner_radius, a);
    const Vec2 co = on_circle(center, outer_radius, a);
    push_quad(out, pi, inner, po, outer, co, outer, ci, inner);
    pi = ci;
    po = co;
  }
}

void append_gradient_disc(std::vector<Vertex>& out, Vec2 center, float radius, Color inner,
                          Color outer, int segments) {
  segments = std::max(segments, 3);
  const float step = 2.0f * kPi / static_cast<float>(segments);
  Vec2 prev = on_circle(center, radius, 0.0f);
  for (int i = 1; i <= segments; ++i) {
    const Vec2 cur = on_circle(center, radius, step * static_cast<float>(i));
    push(out, center, inner);
    push(out, prev, outer);
    push(out, cur, outer);
    prev = cur;
  }
}

void append_glow(std::vector<Vertex>& out, Vec2 center, float radius, Color color, int segments) {
  // Radii and alpha factors of a bell-like falloff.
  constexpr float kRadius[] = {0.0f, 0.3f, 0.6f, 1.0f};
  constexpr float kAlpha[] = {1.0f, 0.6f, 0.2f, 0.0f};
  const Color c0 = color.with_alpha(color.a * kAlpha[0]);
  const Color c1 = color.with_alpha(color.a * kAlpha[1]);
  // Each band starts at the radius and alpha where the one before ended, and all use the same
  // segment count, so their edges share corners and leave no gap. For radius 100 and alpha 0.8 the
  // alpha runs 0.8 at the centre, 0.48 at 30, 0.16 at 60 and 0 at 100.
  append_gradient_disc(out, center, radius * kRadius[1], c0, c1, segments);
  for (int band = 1; band < 3; ++band) {
    append_gradient_ring(out, center, radius * kRadius[band], radius * kRadius[band + 1],
                         color.with_alpha(color.a * kAlpha[band]),
                         color.with_alpha(color.a * kAlpha[band + 1]), segments);
  }
}

void append_star(std::vector<Vertex>& out, Vec2 center, float outer_radius, float inner_radius,
                 int points, Color color, float rotation_degrees) {
  if (points < 2) return;
  const int corners = points * 2;
  const float step = 2.0f * kPi / static_cast<float>(corners);
  const float start = rotation_degrees * kDegToRad;
  Vec2 prev = on_circle(center, outer_radius, start);
  for (int i = 1; i <= corners; ++i) {
    // The walk starts on a tip, so even corners are tips and odd ones lie on the inner radius.
    // Five points make ten corners 36 degrees apart; the count is always even, so the last corner
    // is the first tip again.
    const float r = (i % 2 == 0) ? outer_radius : inner_radius;
    const Vec2 cur = on_circle(center, r, start + step * static_cast<float>(i));
    append_triangle(out, center, prev, cur, color);
    prev = cur;
  }
}

void append_rect(std::vector<Vertex>& out, Rect r, Color color) {
  push_quad(out, {r.x, r.y}, color, {r.x + r.w, r.y}, color, {r.x + r.w, r.y + r.h}, color,
            {r.x, r.y + r.h}, color);
}

void append_rounded_rect(std::vector<Vertex>& out, Rect r, float radius, Color color,
                         int corner_segments) {
  // A 100 x 40 rectangle with radius 30 is cut to 20, which leaves the middle band without height
  // and makes the ends half circles. The absolute values keep the upper bound from going below 0,
  // which std::clamp does not allow.
  radius = std::clamp(radius, 0.0f, 0.5f * std::min(std::fabs(r.w), std::fabs(r.h)));
  if (radius <= 0.0f || corner_segments < 1) {
    append_rect(out, r, color);
    return;
  }
  // Three bands and four quarter discs: software renderers fill the bands as
  // plain rectangles, much faster than a fan of thin slivers.
  append_rect(out, Rect{r.x, r.y + radius, r.w, r.h - 2.0f * radius}, color);
  append_rect(out, Rect{r.x + radius, r.y, r.w - 2.0f * radius, radius}, color);
  append_rect(out, Rect{r.x + radius, r.y + r.h - radius, r.w - 2.0f * radius, radius}, color);
  // The order matters: corner c is filled from angle c * 90 degrees onwards, measured from +x
  // towards +y. Corner 0 must therefore be the one at +x +y, corner 1 the one at -x +y, and so on
  // round.
  const Vec2 corners[4] = {{r.x + r.w - radius, r.y + r.h - radius},
                           {r.x + radius, r.y + r.h - radius},
                           {r.x + radius, r.y + radius},
                           {r.x + r.w - radius, r.y + radius}};
  const float step = 0.5f * kPi / static_cast<float>(corner_segments);
  for (int c = 0; c < 4; ++c) {
    const float start = 0.5f * kPi * static_cast<float>(c);
    Vec2 prev{corners[c].x + std::cos(start) * radius, corners[c].y + std::sin(start) * radius};
    for (int i = 1; i <= corner_segments; ++i) {
      const float a = start + step * static_cast<float>(i);
      const Vec2 p{corners[c].x + std::cos(a) * radius, corners[c].y + std::sin(a) * radius};
      append_triangle(out, corners[c], prev, p, color);
      prev = p;
    }
  }
}

void append_line(std::vector<Vertex>& out, Vec2 a, Vec2 b, float width, Color color) {
  const Vec2 d = b - a;
  const float len = d.length();
  if (len <= 0.0f) return;
  // The normal scaled to half the width. From (0, 0) to (4, 0) with width 2 the factor is 0.25 and
  // n is (0, 1), so the band spans y from -1 to 1.
  const Vec2 n = Vec2{-d.y, d.x} * (0.5f * width / len);
  push_quad(out, a + n, color, b + n, color, b - n, color, a - n, color);
}

void append_polyline(std::vector<Vertex>& out, std::span<const Vec2> points, float width,
                     Color color, bool closed) {
  const std::size_t n = points.size();
  if (n < 2) return;
  // A closed line has one more segment, from the last point back to the first; the modulo below
  // makes that wrap.
  const std::size_t segments = closed ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i)
    append_line(out, points[i], points[(i + 1) % n], width, color);
  // Bevel each joint on the side where the bands leave a notch.
  const float hw = 0.5f * width;
  for (std::size_t i = 0; i < n; ++i) {
    if (!closed && (i == 0 || i == n - 1)) continue;
    const Vec2 p = points[i];
    const Vec2 d1 = p - points[(i + n - 1) % n];
    const Vec2 d2 = points[(i + 1) % n] - p;
    const float l1 = d1.length();
    const float l2 = d2.length();
    // A repeated point has no direction, and scaling its normal would divide by zero.
    if (l1 <= 0.0f || l2 <= 0.0f) continue;
    const Vec2 n1 = Vec2{-d1.y, d1.x} * (hw / l1);
    const Vec2 n2 = Vec2{-d2.y, d2.x} * (hw / l2);
    const float turn = d1.x * d2.y - d1.y * d2.x;  // > 0: left turn, the notch is on the right
    // For (0, 0), (10, 0), (10, 10) and width 2, turn is 100, n1 is (0, 1) and n2 is (-1, 0), so
    // the triangle joins (10, 0), (10, -1) and (11, 0). A turn of 0 adds nothing.
    if (turn > 0.0f) {
      append_triangle(out, p, p - n1, p - n2, color);
    } else if (turn < 0.0f) {
      append_triangle(out, p, p + n1, p + n2, color);
    }
  }
}

void transform(std::span<Vertex> vertices, const Transform2D& t) {
  for (Vertex& v : vertices) v.position = t.apply(v.position);
}

void tint(std::span<Vertex> vertices, Color c) {
  // Alpha is multiplied too, and nothing is clamped. The colours are overwritten, so a second call
  // multiplies the result of the first.
  for (Vertex& v : vertices)
    v.color = {v.color.r * c.r, v.color.g * c.g, v.color.b * c.b, v.color.a * c.a};
}

}  // namespace engine::render::shapes
