#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDegToRad = kPi / 180.0f;

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  Vec2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  constexpr bool operator==(const Vec2&) const = default;

  float length() const { return std::sqrt(x * x + y * y); }
  constexpr float dot(Vec2 o) const { return x * o.x + y * o.y; }
};

// A point or offset with depth. The world is flat, so drawing ignores z, but
// particles and line points carry it.
struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
  constexpr explicit Vec3(Vec2 v) : x(v.x), y(v.y) {}

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3& operator+=(Vec3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vec3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr bool operator==(const Vec3&) const = default;

  constexpr float sqr_length() const { return x * x + y * y + z * z; }
  constexpr Vec2 xy() const { return {x, y}; }
};

// The point at fraction t of the way from a to b.
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Rotates v counter-clockwise by `degrees` (x right, y up).
inline Vec2 rotate(Vec2 v, float degrees) {
  const float r = degrees * kDegToRad;
  const float c = std::cos(r);
  const float s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Straight RGBA, each channel 0..1.
struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;

  constexpr bool operator==(const Color&) const = default;

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color rgb(float r, float g, float b) { return {r, g, b, 1}; }
  // 0xRRGGBB
  static constexpr Color hex(std::uint32_t rgb, float a = 1.0f) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
  }
  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  // Channel by channel (a tint over a colour).
  constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
};

// The colour at fraction t of the way from a to b, alpha included.
constexpr Color lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// Hue, saturation and value to an opaque colour. The hue does not wrap: one
// turn of the wheel is 0..1, a sixth more on either side still gives the
// neighbouring colour (6h in [-1, 7)), and any hue beyond that gives opaque
// black. Channels are not clamped, so a value above 1 gives channels above 1.
inline Color hsv_to_rgb(float h, float s, float v) {
  if (s == 0.0f) return {v, v, v, 1.0f};
  if (v == 0.0f) return {0.0f, 0.0f, 0.0f, 1.0f};
  const float h6 = h * 6.0f;
  const float fl = std::floor(h6);
  // Far-out hues (and NaN) are black like every other hue outside the range.
  if (!(fl >= -1.0f && fl <= 6.0f)) return {0.0f, 0.0f, 0.0f, 1.0f};
  const int k = static_cast<int>(fl);
  const float f = h6 - fl;
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float u = v * (1.0f - s * (1.0f - f));
  switch (k) {
    case 0:
    case 6:
      return {v, u, p, 1.0f};
    case 1:
      return {q, v, p, 1.0f};
    case 2:
      return {p, v, u, 1.0f};
    case 3:
      return {p, q, v, 1.0f};
    case 4:
      return {u, p, v, 1.0f};
    case 5:
    case -1:
      return {v, p, q, 1.0f};
    default:
      return {0.0f, 0.0f, 0.0f, 1.0f};
  }
}

// Two colours are the same colour when the squared differences of their four
// channels sum to less than 1e-10.
inline bool colors_equal(Color a, Color b) {
  const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
  return dr * dr + dg * dg + db * db + da * da < 9.9999994e-11f;
}

}  // namespace engine
