/*
 * Builds closures that paint the arena's shapes from a position, a rotation in degrees, a scale
 * and a colour. Outlines are written in local units and pass through polygon and at to reach world
 * space. Palette colours are multiplied by the renderer's colour, so a caller fades or recolours a
 * sprite without touching its shape. Layers go from back to front, later calls covering earlier
 * ones. Muzzles, indicators and large bullets ask the device for a kept picture first, and draw
 * their shape and end the cached art when there is none.
 */
#include "game/scenes/art.h"

#include <array>
#include <cmath>

#include "engine/render/render_device.h"
#include "game/ui/palette.h"

namespace art {

using engine::Color;
using engine::Vec2;
using render::RenderDevice;

namespace {

// Scales along the sprite's own axes first, then turns, then moves; turning first would skew a
// sprite whose x and y scales differ. With scale 2 and rotation 180, the local point {0, 0.9}
// becomes {0, 1.8} and ends at p + {0, -1.8}.
Vec2 at(Vec2 p, float r, Vec2 s, Vec2 local) {
  return p + engine::rotate({local.x * s.x, local.y * s.y}, r);
}

// A white renderer colour leaves the palette colour as it is. Callers that go on to with_alpha put
// c.a into its argument again, so that the fade still reaches the result.
Color tint(Color base, Color c) {
  return {base.r * c.r, base.g * c.g, base.b * c.b, base.a * c.a};
}

// Art that looks the same at every angle is kept as a picture per kind and
// colour (RenderDevice::begin_cached_art); faded art is drawn straight rather
// than kept at every step of its fade.
enum ArtKind : std::uint32_t { kMuzzleArt = 1, kIndicatorArt, kLargeBulletArt };

// True means the picture was copied and the caller is done. False covers both faded art and a
// picture still to be drawn, so callers reach end_cached_art in either case, without a begin
// before it when faded. The kind sits from bit 32 up and the colour below: kind 3 in pure red
// gives 0x300FF0000. The radius is not in the key, so one kind must keep one size.
bool copied_from_cache(RenderDevice& d, std::uint32_t kind, Color c, Vec2 p, float radius) {
  if (c.a < 1.0f) return false;
  const std::uint64_t colour = (static_cast<std::uint64_t>(render::to_byte(c.r)) << 16) |
                               (static_cast<std::uint64_t>(render::to_byte(c.g)) << 8) |
                               render::to_byte(c.b);
  return d.begin_cached_art((static_cast<std::uint64_t>(kind) << 32) | colour, p, radius);
}

// Points must follow the edge in order. The dart and the gear have inward corners, so fill_polygon
// has to cope with concave outlines. N can't be deduced from a braced list, so callers write it
// out.
template <std::size_t N>
void polygon(RenderDevice& d, Vec2 p, float r, Vec2 s, const std::array<Vec2, N>& pts, Color c) {
  std::array<Vec2, N> w;
  for (std::size_t i = 0; i < N; ++i) w[i] = at(p, r, s, pts[i]);
  d.fill_polygon(std::span<const Vec2>(w.data(), w.size()), c);
}

}  // namespace

engine::SpriteRenderer& add_sprite(engine::GameObject& object, engine::SpriteRenderer::Draw draw,
                                   int order) {
  auto& sprite = object.add<engine::SpriteRenderer>();
  sprite.draw = std::move(draw);
  sprite.order = order;
  return sprite;
}

engine::SpriteRenderer::Draw backdrop() {
  return [](RenderDevice& d, Vec2, float, Vec2, Color c) {
    // The backdrop never moves: kept as one opaque picture while its tint holds.
    const std::uint64_t key = (static_cast<std::uint64_t>(render::to_byte(c.r)) << 24) |
                              (static_cast<std::uint64_t>(render::to_byte(c.g)) << 16) |
                              (static_cast<std::uint64_t>(render::to_byte(c.b)) << 8) |
                              render::to_byte(c.a) | (1ull << 32);
    // Unlike the sprite key, this one includes alpha, so a fade redraws the picture whenever a
    // byte of the tint changes. Bit 32 keeps the key nonzero even for a black, fully transparent
    // tint.
    if (d.begin_cached_backdrop(key)) return;
    // Distant planet and a soft nebula behind the arena.
    d.glow_circle({-5.8f, 8.8f}, 4.6f, tint(palette::kBackgroundGlow, c).with_alpha(0.6f * c.a));
    d.fill_circle({-6.6f, 9.6f}, 2.6f, tint(palette::kPlanet, c).with_alpha(0.8f * c.a));
    // The rim straddles the planet's edge at 2.6 and so covers it.
    d.fill_ring({-6.6f, 9.6f}, 2.5f, 2.75f, tint(palette::kPlanetRim, c).with_alpha(0.5f * c.a));
    d.glow_circle({6.2f, -8.6f}, 4.2f, tint(Color::hex(0x2A0E3A), c).with_alpha(0.55f * c.a));
    // Stars from a fixed pattern, so every frame looks the same.
    std::uint32_t seed = 0x9E3779B9u;
    // Each star takes three values from the sequence, so adding or reordering a draw moves the
    // stars after it. Unsigned overflow simply wraps. x runs from -12 to 11.99 and y from -20 to
    // 19.99; a remainder of 1800 gives x = 6.
    for (int i = 0; i < 140; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const float x = static_cast<float>(seed % 2400u) / 100.0f - 12.0f;
      seed = seed * 1664525u + 1013904223u;
      const float y = static_cast<float>(seed % 4000u) / 100.0f - 20.0f;
      seed = seed * 1664525u + 1013904223u;
      // From 0.25 to about 0.87, used for both opacity and radius, so brighter stars are also
      // larger.
      const float b = 0.25f + static_cast<float>(seed % 100u) / 160.0f;
      d.fill_circle({x, y}, 0.018f + 0.02f * b, Color{0.8f, 0.87f, 1.0f, b * c.a}, 6);
    }
    // The ring where enemies stand.
    d.fill_ring({0, 0}, 4.08f, 4.12f, tint(palette::kArenaRing, c));
    d.fill_ring({0, 0}, 4.88f, 4.92f, tint(palette::kArenaRing, c).with_alpha(0.3f * c.a));
    d.end_cached_backdrop();
  };
}

engine::SpriteRenderer::Draw turret() {
  return [](RenderDevice& d, Vec2 p, float r, Vec2 s, Color c) {
    // A blinked-out turret skips all its drawing.
    if (c.a <= 0.001f) return;
    d.glow_circle(p, 1.1f * s.x, tint(palette::kTurret, c).with_alpha(0.22f * c.a));
    // Barrel.
    polygon<4>(d, p, r, s,
               {Vec2{-0.13f, 0.2f}, Vec2{0.13f, 0.2f}, Vec2{0.1f, 0.9f}, Vec2{-0.1f, 0.9f}},
               tint(palette::kTurretDark, c));
    polygon<4>(d, p, r, s,
               {Vec2{-0.07f, 0.25f}, Vec2{0.07f, 0.25f}, Vec2{0.05f, 0.88f}, Vec2{-0.05f, 0.88f}},
               tint(palette::kTurret, c));
    // Hull: an octagon with a bright core.
    std::array<Vec2, 8> hull;
    // Starting at 22.5 degrees puts corners on both sides of the barrel's axis, so a flat side
    // faces forward at 0.5 * cos(22.5), about 0.46. The barrel starts at 0.2, and the hull drawn
    // over it hides its base.
    for (int i = 0; i < 8; ++i)
      hull[static_cast<std::size_t>(i)] = engine::rotate({0.0f, 0.5f}, 22.5f + 45.0f * i);
    polygon<8>(d, p, r, s, hull, tint(palette::kTurretDark, c));
    std::array<Vec2, 8> inner;
    // Same angles at radius 0.4, which leaves a dark border of the hull showing.
    for (int i = 0; i < 8; ++i)
      inner[static_cast<std::size_t>(i)] = engine::rotate({0.0f, 0.4f}, 22.5f + 45.0f * i);
    polygon<8>(d, p, r, s, inner, tint(palette::kTurret, c));
    d.fill_circle(p, 0.17f * s.x, tint(palette::kMuzzle, c));
  };
}

engine::SpriteRenderer::Draw muzzle(float size) {
  return [size](RenderDevice& d, Vec2 p, float, Vec2, Color c) {
    if (c.a <= 0.001f) return;
    d.glow_circle(p, size * 2.2f, tint(palette::kMuzzle, c).with_alpha(0.35f * c.a));
    // Each size its own kind: the picture is kept per kind and colour.
    const auto kind = kMuzzleArt + (static_cast<std::uint32_t>(std::lround(size * 1000.0f)) << 8);
    // The low byte holds the art kind and the bits above it the size in thousandths: size 0.09
    // gives 90 * 256 + 1 = 23041. Sizes that round to the same thousandth share a picture.
    if (copied_from_cache(d, kind, c, p, size)) return;
    d.fill_circle(p, size, tint(palette::kMuzzle, c));
    d.end_cached_art();
  };
}

engine::SpriteRenderer::Draw indicator() {
  return [](RenderDevice& d, Vec2 p, float, Vec2, Color c) {
    d.glow_circle(p, 0.22f, tint(palette::kIndicatorOn, c).with_alpha(0.5f * c.a));
    // The glow is already drawn by now, outside the kept picture, which needs to cover just the
    // disc's radius.
    if (copied_from_cache(d, kIndicatorArt, c, p, 0.085f)) return;
    d.fill_circle(p, 0.085f, tint(palette::kIndicatorOn, c));
    d.end_cached_art();
  };
}

engine::SpriteRenderer::Draw player_bullet() {
  return [](RenderDevice& d, Vec2 p, float r, Vec2 s, Color c) {
    d.glow_circle(p, 0.3f, tint(palette::kPlayerBullet, c).with_alpha(0.45f * c.a));
    polygon<4>(d, p, r, s,
               {Vec2{0.0f, 0.22f}, Vec2{-0.07f, 0.0f}, Vec2{0.0f, -0.18f}, Vec2{0.07f, 0.0f}},
               tint(palette::kPlayerBullet, c));
    d.fill_circle(p, 0.045f, tint(Color::white(), c));
  };
}

engine::SpriteRenderer::Draw small_bullet() {
  return [](RenderDevice& d, Vec2 p, float r, Vec2 s, Color c) {
    d.glow_circle(p, 0.32f, tint(palette::kSmallBullet, c).with_alpha(0.45f * c.a));
    // A diamond changes with its angle, so it is drawn afresh instead of being cached.
    polygon<4>(d, p, r, s,
               {Vec2{0.0f, 0.15f}, Vec2{-0.11f, 0.0f}, Vec2{0.0f, -0.15f}, Vec2{0.11f, 0.0f}},
               tint(palette::kSmallBullet, c));
  };
}

engine::SpriteRenderer::Draw large_bullet() {
  return [](RenderDevice& d, Vec2 p, float, Vec2, Color c) {
    d.glow_circle(p, 0.42f, tint(palette::kLargeBullet, c).with_alpha(0.5f * c.a));
    // 0.21 is the outer edge of the ring below; widening the ring means widening this too.
    if (copied_from_cache(d, kLargeBulletArt, c, p, 0.21f)) return;
    d.fill_circle(p, 0.14f, tint(palette::kLargeBullet, c));
    d.fill_ring(p, 0.17f, 0.21f, tint(palette::kLargeEnemy, c));
    d.end_cached_art();
  };
}

engine::SpriteRenderer::Draw small_enemy() {
  return [](RenderDevice& d, Vec2 p, float r, Vec2 s, Color c) {
    d.glow_circle(p, 0.8f, tint(palette::kSmallEnemy, c).with_alpha(0.25f * c.a));
    // A dart whose nose (local -y... drawn pointing down its local -y) faces the turret.
    polygon<4>(d, p, r, s,
               {Vec2{0.0f, -0.42f}, Vec2{-0.34f, 0.26f}, Vec2{0.0f, 0.1f}, Vec2{0.34f, 0.26f}},
               tint(palette::kSmallEnemy, c));
    // The base at 0.08 stops just short of the dart's notch at 0.1, which keeps the dark part
    // inside the outline.
    polygon<3>(d, p, r, s, {Vec2{0.0f, -0.22f}, Vec2{-0.14f, 0.08f}, Vec2{0.14f, 0.08f}},
               tint(palette::kSmallEnemyDark, c));
  };
}

engine::SpriteRenderer::Draw large_enemy() {
  return [](RenderDevice& d, Vec2 p, float r, Vec2 s, Color c) {
    d.glow_circle(p, 1.2f, tint(palette::kLargeEnemy, c).with_alpha(0.25f * c.a));
    std::array<Vec2, 12> gear;
    // Even points are tooth tips and odd ones valleys, giving six teeth 60 degrees apart with the
    // first along +y. The cannon's end at 0.66 reaches past the tips at 0.56, just short of the
    // prefab's muzzle at 0.72.
    for (int i = 0; i < 12; ++i) {
      gear[static_cast<std::size_t>(i)] =
          engine::rotate({0.0f, i % 2 == 0 ? 0.56f : 0.44f}, 30.0f * i);
    }
    polygon<12>(d, p, r, s, gear, tint(palette::kLargeEnemyDark, c));
    d.fill_circle(p, 0.38f * s.x, tint(palette::kLargeEnemy, c));
    // Its cannon points along local +y, where the muzzle is.
    polygon<4>(d, p, r, s,
               {Vec2{-0.1f, 0.2f}, Vec2{0.1f, 0.2f}, Vec2{0.08f, 0.66f}, Vec2{-0.08f, 0.66f}},
               tint(palette::kLargeBullet, c));
    d.fill_circle(p, 0.15f * s.x, tint(palette::kLargeEnemyDark, c));
  };
}

engine::SpriteRenderer::Draw boundary(float radius) {
  return [radius](RenderDevice& d, Vec2 p, float, Vec2, Color c) {
    // A band 0.06 wide centred on the radius: 5 gives 4.97 to 5.03. A radius under 0.03 would make
    // the inner edge negative.
    d.fill_ring(p, radius - 0.03f, radius + 0.03f,
                tint(palette::kArenaRing, c).with_alpha(0.25f * c.a));
  };
}

engine::SpriteRenderer::Draw double_shoot_glow() {
  return [](RenderDevice& d, Vec2 p, float, Vec2, Color c) {
    if (c.a <= 0.001f) return;
    d.glow_circle(p, 1.6f, tint(palette::kTurret, c).with_alpha(0.45f * c.a));
    d.fill_ring(p, 0.78f, 0.86f, tint(palette::kTurret, c).with_alpha(0.8f * c.a));
  };
}

}  // namespace art
