/*
 * Checks the triangle builders without a device, by the area and the position of the vertices they
 * append. Each builder adds to the end of a list the caller owns, so one list can hold several
 * shapes, and transform and tint then change just the span they are given. The table test compares
 * painted areas with exact formulas; the others cover input that makes no shape, joints and the
 * order of scaling, turning and moving.
 */
#include "engine/render/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using engine::Color;
using engine::kPi;
using engine::Vec2;
using engine::render::Rect;
using engine::render::Vertex;
namespace shapes = engine::render::shapes;

// Sum of triangle areas (unsigned), i.e. the painted area when nothing overlaps.
float area(const std::vector<Vertex>& v) {
  float a = 0.0f;
  for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
    // Half the cross product of two edges. The absolute value makes winding irrelevant, but parts
    // that overlap are counted once for each triangle.
    const Vec2 e1 = v[i + 1].position - v[i].position;
    const Vec2 e2 = v[i + 2].position - v[i].position;
    a += 0.5f * std::fabs(e1.x * e2.y - e1.y * e2.x);
  }
  return a;
}

TEST(Shapes, BuildersMakeWholeTrianglesOfTheRightArea) {
  const Color c = Color::white();
  struct Case {
    std::string name;
    std::function<void(std::vector<Vertex>&)> build;
    float want_area;
    float tolerance;
  };
  const float r = 2.0f;
  const Case cases[] = {
      {"hexagon",
       [&](auto& v) {
         shapes::append_regular_polygon(v, {1, 1}, r, 6, c);
       },
       1.5f * std::sqrt(3.0f) * r * r, 1e-3f},
      {"circle",
       [&](auto& v) {
         // A polygon with 256 sides covers about 0.01% less than the circle, far inside the 1%
         // allowed.
         shapes::append_circle(v, {0, 0}, r, c, 256);
       },
       kPi * r * r, 0.01f},
      {"ring",
       [&](auto& v) {
         shapes::append_ring(v, {0, 0}, 1.0f, r, c, 256);
       },
       kPi * (r * r - 1.0f), 0.02f},
      {"disc",
       [&](auto& v) {
         shapes::append_gradient_disc(v, {0, 0}, r, c, c.with_alpha(0), 256);
       },
       kPi * r * r, 0.01f},
      {"glow",
       [&](auto& v) {
         shapes::append_glow(v, {0, 0}, r, c, 256);
       },
       kPi * r * r, 0.01f},
      {"rect",
       [&](auto& v) {
         shapes::append_rect(v, Rect{-1, -2, 3, 4}, c);
       },
       12.0f, 1e-4f},
      {"rounded",
       [&](auto& v) {
         // Four quarter circles of radius 1 stand in for a 2 by 2 square, so the corners lose 4 -
         // pi and about 11.14 of the 12 is left.
         shapes::append_rounded_rect(v, Rect{0, 0, 4, 3}, 1.0f, c, 64);
       },
       12.0f - (4.0f - kPi), 0.01f},
      {"rounded radius clamped",
       [&](auto& v) {
         // The radius is held at half the side, 1, which turns the square into a full circle of
         // area pi.
         shapes::append_rounded_rect(v, Rect{0, 0, 2, 2}, 5.0f, c, 64);
       },
       kPi, 0.01f},
      {"line",
       [&](auto& v) {
         // From (0, 0) to (3, 4) is 5 long, times 0.5 thick.
         shapes::append_line(v, {0, 0}, {3, 4}, 0.5f, c);
       },
       2.5f, 1e-4f},
      // A square star (inner radius on the outer square's edges) is the square itself.
      {"star",
       [&](auto& v) {
         // With r = 2 the inner points lie at about 1.414, the midpoints of the sides of a square
         // whose corners are 2 from the centre; its area is 2 * 2 * 2 = 8.
         shapes::append_star(v, {0, 0}, r, r * std::sqrt(0.5f), 4, c, 45.0f);
       },
       2 * r * r, 1e-3f},
  };
  for (const Case& k : cases) {
    std::vector<Vertex> v;
    k.build(v);
    EXPECT_EQ(v.size() % 3, 0u) << k.name;
    // The tolerance is a fraction of the wanted area, so 0.01 allows 0.12 on an area of 12.
    EXPECT_NEAR(area(v), k.want_area, k.want_area * k.tolerance) << k.name;
  }
}

TEST(Shapes, DegenerateInputsAddNothing) {
  // The calls share one list, so a single vertex from any of them fails the check at the end.
  std::vector<Vertex> v;
  const Color c = Color::white();
  shapes::append_regular_polygon(v, {0, 0}, 1, 2, c);
  shapes::append_ring(v, {0, 0}, 2, 1, c, 16);  // inner beyond outer
  shapes::append_line(v, {1, 1}, {1, 1}, 1, c);
  shapes::append_star(v, {0, 0}, 1, 0.5f, 1, c);
  const Vec2 two[] = {{0, 0}, {1, 1}};
  shapes::append_convex(v, two, c);
  shapes::append_polyline(v, std::span<const Vec2>(two, 1), 1, c);
  EXPECT_TRUE(v.empty());
}

TEST(Shapes, PolylineFillsItsJointsAndFirstCornerPointsUp) {
  std::vector<Vertex> v;
  const Vec2 corner[] = {{0, 0}, {4, 0}, {4, 4}};
  // The two bands overlap in a half-unit square inside the bend. The area sum counts that square
  // twice, which is why both bands enter at their full 4.
  shapes::append_polyline(v, corner, 1.0f, Color::white());
  // Two 4x1 bands plus one bevel of half a unit squared over two.
  EXPECT_NEAR(area(v), 8.0f + 0.125f, 1e-4f);

  std::vector<Vertex> tri;
  shapes::append_regular_polygon(tri, {0, 0}, 1, 3, Color::white());
  EXPECT_NEAR(tri[1].position.x, 0.0f, 1e-6f);
  EXPECT_NEAR(tri[1].position.y, 1.0f, 1e-6f);
}

TEST(Shapes, TransformAndTintPlaceLocalArt) {
  std::vector<Vertex> v;
  shapes::append_rect(v, Rect{0, 0, 1, 1}, Color::white());
  const std::size_t first = v.size();
  shapes::append_triangle(v, {1, 0}, {0, 1}, {0, 0}, Color{1, 0.5f, 1, 1});
  // Taken only after the last append, because a growing vector may move its storage and leave an
  // earlier span dangling.
  std::span<Vertex> tri = std::span(v).subspan(first);
  shapes::transform(tri, {{10, 20}, 90.0f, {2, 3}});
  shapes::tint(tri, Color{0.5f, 1, 0, 0.5f});
  // (1, 0) scaled to (2, 0), turned to (0, 2), moved to (10, 22).
  EXPECT_NEAR(tri[0].position.x, 10.0f, 1e-5f);
  EXPECT_NEAR(tri[0].position.y, 22.0f, 1e-5f);
  // (0, 1) scaled to (0, 3), turned to (-3, 0).
  EXPECT_NEAR(tri[1].position.x, 7.0f, 1e-5f);
  EXPECT_NEAR(tri[1].position.y, 20.0f, 1e-5f);
  // Tint multiplies channel by channel: (1, 0.5, 1, 1) times (0.5, 1, 0, 0.5). Halves are exact in
  // binary, so equality can be tested without a tolerance.
  EXPECT_EQ(tri[0].color, (Color{0.5f, 0.5f, 0, 0.5f}));
  EXPECT_EQ(v[0].position, (Vec2{0, 0}));  // what came before is untouched
}

}  // namespace
