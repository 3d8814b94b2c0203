/*
 * Makes the menu's vector art as draw functions for `SpriteRenderer`. Each factory captures its
 * shape and colour by value, and the returned function runs at draw time with the sprite's
 * position, rotation, scale and tint, so nothing captured can go stale. The tint's alpha reaches
 * every layer, which lets a sprite fade as a whole.
 */
#include "game/scenes/menu_art.h"

#include <array>
#include <cmath>

#include "engine/render/render_device.h"
#include "game/ui/palette.h"

namespace menu_art {

using engine::Color;
using engine::Vec2;
using engine::render::RenderDevice;

engine::SpriteRenderer::Draw rays(int count, float length, Color color) {
  return [count, length, color](RenderDevice& d, Vec2 p, float r, Vec2 s, Color c) {
    const Color ray{color.r * c.r, color.g * c.g, color.b * c.b, color.a * c.a};
    // Half a wedge's angle. With 12 rays the spacing is 30 degrees and this is 6.75, so a wedge is
    // 13.5 degrees wide and 45 percent of the circle is lit.
    const float half = 180.0f / static_cast<float>(count) * 0.45f;
    // Each wedge in bands along its length: the same pixels, but the
    // software rasteriser walks each piece's bounding box, and a long thin
    // triangle's box is mostly outside it.
    constexpr int kBands = 6;
    for (int i = 0; i < count; ++i) {
      const float a = r + 360.0f * static_cast<float>(i) / static_cast<float>(count);
      const Vec2 left = engine::rotate({0.0f, length * s.y}, a - half);
      const Vec2 right = engine::rotate({0.0f, length * s.y}, a + half);
      const std::array<Vec2, 3> tip{p, p + left * (1.0f / kBands), p + right * (1.0f / kBands)};
      d.fill_polygon(std::span<const Vec2>(tip.data(), tip.size()), ray);
      // The tip triangle covers the first sixth of the length, and these five quads cover the
      // rest, each starting where the last ended.
      for (int b = 1; b < kBands; ++b) {
        const float f0 = static_cast<float>(b) / kBands, f1 = static_cast<float>(b + 1) / kBands;
        const std::array<Vec2, 4> band{p + left * f0, p + left * f1, p + right * f1,
                                       p + right * f0};
        d.fill_polygon(std::span<const Vec2>(band.data(), band.size()), ray);
      }
    }
    d.glow_circle(p, length * 0.35f * s.x, ray.with_alpha(ray.a * 1.6f));
  };
}

engine::SpriteRenderer::Draw blob(float radius, Color color) {
  return [radius, color](RenderDevice& d, Vec2 p, float r, Vec2 s, Color c) {
    const Color col{color.r * c.r, color.g * c.g, color.b * c.b, color.a * c.a};
    const float k = radius * s.x;
    d.glow_circle(p, k * 2.2f, col.with_alpha(col.a * 0.35f));
    d.fill_circle(p, k, col.with_alpha(col.a * 0.55f), 32);
    // The three lobes, 120 degrees apart, are the only part that makes the sprite's rotation
    // visible.
    for (int i = 0; i < 3; ++i) {
      const Vec2 lobe = p + engine::rotate({0.0f, k * 1.15f}, r + 120.0f * static_cast<float>(i));
      d.fill_circle(lobe, k * 0.32f, col.with_alpha(col.a * 0.7f), 16);
    }
    d.fill_circle(p, k * 0.45f, Color{1, 1, 1, 0.18f * c.a}, 24);
  };
}

engine::SpriteRenderer::Draw sky() {
  return [](RenderDevice& d, Vec2 centre, float, Vec2, Color c) {
    // The sky never changes: kept as one opaque picture while the view holds.
    if (d.begin_cached_backdrop((2ull << 32) | engine::render::to_byte(c.a))) return;
    d.glow_circle(centre + Vec2{-4.5f, 5.2f}, 5.0f,
                  palette::kBackgroundGlow.with_alpha(0.7f * c.a));
    d.glow_circle(centre + Vec2{5.0f, -6.0f}, 4.6f, Color::hex(0x2A0E3A, 0.6f * c.a));
    // A fixed pattern of stars, the same every frame.
    std::uint32_t seed = 0x2545F491u;
    for (int i = 0; i < 170; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Maps the seed to -15 up to 14.99; a remainder of 1500 gives 0. Each star takes three seed
      // steps, so an added or removed step changes the whole pattern.
      const float x = static_cast<float>(seed % 3000u) / 100.0f - 15.0f;
      seed = seed * 1664525u + 1013904223u;
      const float y = static_cast<float>(seed % 3000u) / 100.0f - 15.0f;
      seed = seed * 1664525u + 1013904223u;
      // Brightness runs from 0.25 to about 0.87 and also sets the size, so brighter stars are
      // larger.
      const float b = 0.25f + static_cast<float>(seed % 100u) / 160.0f;
      d.fill_circle(centre + Vec2{x, y}, 0.018f + 0.022f * b, Color{0.8f, 0.87f, 1.0f, b * c.a}, 6);
    }
    // Closes the recording begun above, and is reached only when the picture was really drawn.
    d.end_cached_backdrop();
  };
}

engine::SpriteRenderer::Draw halo(float radius, Color color) {
  return [radius, color](RenderDevice& d, Vec2 p, float, Vec2 s, Color c) {
    d.glow_circle(p, radius * s.x, color * c);
  };
}

}  // namespace menu_art
