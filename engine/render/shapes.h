#pragma once

#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/render_types.h"
#include "engine/render/transform.h"

// Procedural art as triangle lists (three vertices per triangle), ready for
// RenderDevice::fill_triangles. Every builder appends to `out`, so one vector
// reused frame after frame keeps its capacity and stops allocating.
//
// Typical use: build a shape around the origin, then place it:
//   const std::size_t first = out.size();
//   shapes::append_star(out, {0, 0}, 0.5f, 0.2f, 5, gold);
//   shapes::transform(std::span(out).subspan(first), {pos, angle, {1, 1}});
namespace engine::render::shapes {

void append_triangle(std::vector<Vertex>& out, Vec2 a, Vec2 b, Vec2 c, Color color);

// A convex outline, filled as a fan from its first point. Fewer than three
// points add nothing.
void append_convex(std::vector<Vertex>& out, std::span<const Vec2> points, Color color);

// `sides` corners on a circle; the first corner points along local +y, then
// turned by `rotation_degrees` counter-clockwise.
void append_regular_polygon(std::vector<Vertex>& out, Vec2 center, float radius, int sides,
                            Color color, float rotation_degrees = 0.0f);

void append_circle(std::vector<Vertex>& out, Vec2 center, float radius, Color color, int segments);

void append_ring(std::vector<Vertex>& out, Vec2 center, float inner_radius, float outer_radius,
                 Color color, int segments);

// A ring whose colour runs from `inner` at the inner edge to `outer` at the outer one.
void append_gradient_ring(std::vector<Vertex>& out, Vec2 center, float inner_radius,
                          float outer_radius, Color inner, Color outer, int segments);

// A disc whose colour runs from `inner` at the centre to `outer` at the rim.
void append_gradient_disc(std::vector<Vertex>& out, Vec2 center, float radius, Color inner,
                          Color outer, int segments);

// A soft glow: `color` at the centre fading to transparent at `radius`, in
// bands shaped like a bell rather than a cone.
void append_glow(std::vector<Vertex>& out, Vec2 center, float radius, Color color, int segments);

// A star with `points` tips; the first tip points along local +y.
void append_star(std::vector<Vertex>& out, Vec2 center, float outer_radius, float inner_radius,
                 int points, Color color, float rotation_degrees = 0.0f);

void append_rect(std::vector<Vertex>& out, Rect rect, Color color);

// Corner radius is clamped to half the shorter side.
void append_rounded_rect(std::vector<Vertex>& out, Rect rect, float radius, Color color,
                         int corner_segments);

// A straight band of `width` from a to b (nothing when a == b).
void append_line(std::vector<Vertex>& out, Vec2 a, Vec2 b, float width, Color color);

// Bands between consecutive points, with bevels filling the outside of each joint.
void append_polyline(std::vector<Vertex>& out, std::span<const Vec2> points, float width,
                     Color color, bool closed = false);

// Moves vertices built in local space to their place.
void transform(std::span<Vertex> vertices, const Transform2D& t);

// Multiplies every vertex colour by `tint` (a blinking sprite, a fade).
void tint(std::span<Vertex> vertices, Color tint);

}  // namespace engine::render::shapes
