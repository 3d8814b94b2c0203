#include <algorithm>
#include <cmath>

#include "engine/render/blend.h"
#include "engine/render/sdl_backend.h"
#include "engine/render/shapes.h"

namespace engine::render {

namespace {

SDL_Color to_sdl(Color c) {
  return SDL_Color{to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)};
}

}  // namespace

float SdlBackend::pixel_scale() const {
  if (in_pixels_) return 1.0f;
  float s = space_.screen ? 1.0f : space_.mapping.pixels_per_unit();
  if (space_.has_local)
    s *= std::max(std::fabs(space_.local.scale.x), std::fabs(space_.local.scale.y));
  return s;
}

Vec2 SdlBackend::to_pixel(Vec2 p) const {
  if (in_pixels_) return p + pixel_offset_;
  if (space_.has_local) p = space_.local.apply(p);
  const Vec2 q = space_.screen ? p : space_.mapping.world_to_pixel(p);
  return q + pixel_offset_;
}

int SdlBackend::auto_segments(float radius) const {
  // Keeps the gap between the true circle and its polygon well under a pixel
  // without spending triangles on small dots.
  const float px = std::fabs(radius) * pixel_scale();
  return std::clamp(static_cast<int>(std::ceil(4.0f * std::sqrt(px))), 8, 128);
}

void SdlBackend::submit_scratch() {
  const std::size_t n = scratch_.size() - scratch_.size() % 3;
  if (n == 0) return;
  vertices_.resize(n);
  bool opaque = true;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = to_pixel(scratch_[i].position);
    vertices_[i].position = SDL_FPoint{p.x, p.y};
    vertices_[i].color = to_sdl(scratch_[i].color);
    vertices_[i].tex_coord = SDL_FPoint{0.0f, 0.0f};
    opaque = opaque && vertices_[i].color.a == 255;
  }
  // Opaque shapes need no blending; the software renderer then writes them
  // straight into the target instead of through a scratch surface per triangle.
  SDL_Renderer* r = flushed_renderer();
  ++draws_since_clear_;
  if (opaque) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_RenderGeometry(r, nullptr, vertices_.data(), static_cast<int>(n), nullptr, 0);
  if (opaque) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
}

void SdlBackend::submit_textured(SDL_Texture* texture) {
  if (!texture || vertices_.empty() || indices_.empty()) return;
  ++draws_since_clear_;
  SDL_RenderGeometry(flushed_renderer(), texture, vertices_.data(),
                     static_cast<int>(vertices_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
}

void SdlBackend::fill(const Shape& shape) {
  const Color color = shape.color;
  if (color.a <= 0.0f) return;
  scratch_.clear();
  switch (shape.kind) {
    case Shape::Kind::Circle:
      if (shape.radius <= 0.0f || fill_shape(shape)) return;
      shapes::append_circle(
          scratch_, shape.center, shape.radius, color,
          std::max(shape.segments > 0 ? shape.segments : auto_segments(shape.radius), 3));
      break;
    case Shape::Kind::Ring:
      if (shape.radius <= shape.inner_radius) return;
      shapes::append_ring(scratch_, shape.center, shape.inner_radius, shape.radius, color,
                          shape.segments > 0 ? shape.segments : auto_segments(shape.radius));
      break;
    case Shape::Kind::Polygon:
      if (fill_shape(shape)) return;
      shapes::append_convex(scratch_, shape.points, color);
      break;
    case Shape::Kind::Rect:
      if (fill_shape(shape)) return;
      shapes::append_rect(scratch_, shape.rect, color);
      break;
    case Shape::Kind::RoundedRect:
      fill_rounded_rect(shape.rect, shape.radius, color);
      return;
    case Shape::Kind::Line:
      if (shape.width <= 0.0f) return;
      shapes::append_line(scratch_, shape.center, shape.to, shape.width, color);
      break;
    case Shape::Kind::Polyline:
      if (shape.width <= 0.0f) return;
      shapes::append_polyline(scratch_, shape.points, shape.width, color, shape.closed);
      break;
    case Shape::Kind::Triangles:
      scratch_.assign(shape.corners.begin(), shape.corners.end());
      break;
  }
  submit_scratch();
}

void SdlBackend::fill_rounded_rect(Rect rect, float radius, Color color) {
  const bool snapped = !space_.has_local;
  if (snapped) {
    // Drawn in whole output pixels: the bands then meet exactly, where a
    // fraction would leave a hairline gap or a doubly blended seam across a
    // translucent panel.
    const Vec2 a = to_pixel({rect.x, rect.y});
    const Vec2 b = to_pixel({rect.x + rect.w, rect.y + rect.h});
    const float x0 = std::round(std::min(a.x, b.x)), x1 = std::round(std::max(a.x, b.x));
    const float y0 = std::round(std::min(a.y, b.y)), y1 = std::round(std::max(a.y, b.y));
    radius = std::round(radius * pixel_scale());
    // Back from the picture being drawn into, if any: to_pixel adds it again.
    rect = {x0 - pixel_offset_.x, y0 - pixel_offset_.y, x1 - x0, y1 - y0};
    in_pixels_ = true;
  }
  const float px = radius * pixel_scale();
  const int corner_segments =
      std::clamp(static_cast<int>(std::ceil(1.5f * std::sqrt(std::max(px, 0.0f)))), 2, 16);
  if (!snapped || (!fill_pixel_rounded_rect(rect, radius, corner_segments, color) &&
                   !draw_cached_panel(rect, radius, color))) {
    scratch_.clear();
    shapes::append_rounded_rect(scratch_, rect, radius, color, corner_segments);
    submit_scratch();
  }
  in_pixels_ = false;
}

bool SdlBackend::draw_cached_panel(Rect rect, float radius, Color color) {
  // `rect` is in whole output pixels here. Opaque panels gain too: their
  // corners are fans of thin triangles, and a copy skips the clear pixels.
  if (!kept_pictures_ || color.a <= 0.0f || rect.w < 1.0f || rect.h < 1.0f) return false;
  constexpr int kPad = 1;
  const SDL_Color c = to_sdl(color);
  const PanelCache::Key key{
      static_cast<int>(rect.w), static_cast<int>(rect.h), static_cast<int>(radius),
      (static_cast<std::uint32_t>(c.r) << 24) | (static_cast<std::uint32_t>(c.g) << 16) |
          (static_cast<std::uint32_t>(c.b) << 8) | c.a};
  bool wanted = false;
  // A new key may make room in the cache: what is held goes out first.
  SDL_Renderer* r = flushed_renderer();
  UiPicture* picture = panels_.find(key, wanted);
  if (!picture && wanted) {
    // Pixels whose centres fall inside the rounded rectangle, as the
    // triangles cover them (the corners' polygons are within a tenth of a
    // pixel of their circles), with a clear pixel all round.
    UiPicture made;
    made.w = key.width + 2 * kPad;
    made.h = key.height + 2 * kPad;
    const int w = made.w;
    made.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(made.h), 0u);
    const Uint32 inside = (static_cast<Uint32>(c.a) << 24) | (static_cast<Uint32>(c.r) << 16) |
                          (static_cast<Uint32>(c.g) << 8) | c.b;
    const float rr = std::clamp(radius, 0.0f, 0.5f * std::min(rect.w, rect.h));
    const float x0 = kPad + rr, x1 = kPad + rect.w - rr;
    const float y0 = kPad + rr, y1 = kPad + rect.h - rr;
    for (int y = kPad; y < kPad + key.height; ++y) {
      const float cy = static_cast<float>(y) + 0.5f;
      const float dy = std::max({y0 - cy, 0.0f, cy - y1});
      Uint32* row = made.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      for (int x = kPad; x < kPad + key.width; ++x) {
        const float cx = static_cast<float>(x) + 0.5f;
        const float dx = std::max({x0 - cx, 0.0f, cx - x1});
        if (dx * dx + dy * dy <= rr * rr) row[x] = inside;
      }
    }
    made.find_runs();
    picture = panels_.put(key, std::move(made));
  }
  if (!picture) return false;
  const SDL_Rect dst{static_cast<int>(rect.x + pixel_offset_.x) - kPad,
                     static_cast<int>(rect.y + pixel_offset_.y) - kPad, picture->w, picture->h};
  ++draws_since_clear_;
  // On the CPU: blended into the output, covered pixels only.
  if (blend_piece(picture->pixels.data(), picture->run_start.data(), picture->run_end.data(), dst,
                  panels_.generation()))
    return true;
  SDL_Texture* texture = picture->texture_for(r);
  if (!texture) return false;
  SDL_RenderCopy(r, texture, nullptr, &dst);
  return true;
}

SDL_Texture* SdlBackend::glow_texture() {
  if (glow_) return glow_.get();
  constexpr int kSize = 128;
  SurfaceHandle s(SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!s) return nullptr;
  SDL_LockSurface(s.get());
  for (int y = 0; y < kSize; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < kSize; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / (kSize * 0.5f) - 1.0f;
      const float dy = (static_cast<float>(y) + 0.5f) / (kSize * 0.5f) - 1.0f;
      const float a = GlowCache::falloff(dx * dx + dy * dy);
      row[x] = (static_cast<Uint32>(to_byte(a)) << 24) | 0x00FFFFFFu;
    }
  }
  SDL_UnlockSurface(s.get());
  glow_.reset(SDL_CreateTextureFromSurface(flushed_renderer(), s.get()));
  if (glow_) {
    SDL_SetTextureBlendMode(glow_.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(glow_.get(), SDL_ScaleModeLinear);
  }
  return glow_.get();
}

bool SdlBackend::prepare_glow_texture() {
  // The software renderer keeps tinted copies per size and colour instead,
  // made as they are met; the plain disc is still its fallback.
  const bool had = glow_ != nullptr;
  glow_texture();
  return !had && glow_ != nullptr;
}

void SdlBackend::glow(Vec2 center, float radius, Color color) {
  if (radius <= 0.0f || color.a <= 0.0f) return;
  if (software_) {
    // SDL's software renderer copies a picture of the right size and
    // colour several times faster than it scales and tints one.
    const Vec2 c = to_pixel(center);
    const int diameter = static_cast<int>(std::lround(2.0f * radius * pixel_scale()));
    if (diameter < 1) return;
    int actual = diameter;
    const std::uint32_t* pixels = nullptr;
    const int* row_start = nullptr;
    SDL_Renderer* r = renderer_.get();
    const int served = GlowCache::bucket(diameter);
    if (served > GlowCache::kMaxPixelsDiameter && served <= GlowCache::kMaxDiameter) {
      if (!large_glow(c, served, to_sdl(color))) copy_large_glow(c, served, to_sdl(color));
      return;
    }
    // A glow not kept yet: what is held goes out first (the cache may let
    // go of a glow whose pixels it points at).
    if (!glows_.holds(diameter, to_sdl(color))) r = flushed_renderer();
    // Blended on the CPU, a glow needs no texture.
    const bool on_cpu = takes_pieces();
    SDL_Texture* tinted =
        glows_.get(r, diameter, to_sdl(color), actual, &pixels, &row_start, /*texture=*/!on_cpu);
    const SDL_Rect dst{static_cast<int>(std::lround(c.x - 0.5f * static_cast<float>(actual))),
                       static_cast<int>(std::lround(c.y - 0.5f * static_cast<float>(actual))),
                       actual, actual};
    if (pixels && on_cpu && blend_piece(pixels, row_start, nullptr, dst, glows_.generation())) {
      ++draws_since_clear_;
      return;
    }
    if (tinted) {
      SDL_RenderCopy(flushed_renderer(), tinted, nullptr, &dst);
      ++draws_since_clear_;
      return;
    }
  }
  SDL_Texture* tex = glow_texture();
  if (!tex) return;
  const SDL_Color c = to_sdl(color);
  const Vec2 corners[4] = {center + Vec2{-radius, -radius}, center + Vec2{radius, -radius},
                           center + Vec2{radius, radius}, center + Vec2{-radius, radius}};
  const SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  vertices_.resize(4);
  for (int i = 0; i < 4; ++i) {
    const Vec2 p = to_pixel(corners[i]);
    vertices_[static_cast<std::size_t>(i)] = SDL_Vertex{SDL_FPoint{p.x, p.y}, c, uv[i]};
  }
  indices_.assign({0, 1, 2, 0, 2, 3});
  submit_textured(tex);
}

void SdlBackend::large_glow_colour(SDL_Color color) {
  if (color.a != large_glow_alpha_) {
    // A glow held for later may still read the table.
    flush();
    GlowCache::alpha_table(color.a, large_glow_table_);
    large_glow_generation_.bump();
    large_glow_alpha_ = color.a;
  }
}

void SdlBackend::copy_large_glow(Vec2 c, int d, SDL_Color color) {
  SDL_Renderer* r = flushed_renderer();
  large_glow_colour(color);
  const std::uint32_t rgb = (static_cast<std::uint32_t>(color.r) << 16) |
                            (static_cast<std::uint32_t>(color.g) << 8) | color.b;
  int w = 0;
  if (large_glow_strip_) SDL_QueryTexture(large_glow_strip_.get(), nullptr, nullptr, &w, nullptr);
  if (w != d) {
    large_glow_strip_.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, d, kGlowStripRows));
    if (!large_glow_strip_) return;
    SDL_SetTextureBlendMode(large_glow_strip_.get(), SDL_BLENDMODE_BLEND);
  }
  const auto x = static_cast<int>(std::lround(c.x - 0.5f * static_cast<float>(d)));
  const auto y = static_cast<int>(std::lround(c.y - 0.5f * static_cast<float>(d)));
  large_glow_row_.resize(static_cast<std::size_t>(d) * kGlowStripRows);
  for (int top = 0; top < d; top += kGlowStripRows) {
    const int rows = std::min(kGlowStripRows, d - top);
    for (int k = 0; k < rows; ++k) {
      GlowCache::row(large_glow_table_, rgb, d, top + k, 0, d,
                     large_glow_row_.data() + static_cast<std::size_t>(k) * d);
    }
    const SDL_Rect part{0, 0, d, rows};
    SDL_UpdateTexture(large_glow_strip_.get(), &part, large_glow_row_.data(), d * 4);
    const SDL_Rect dst{x, y + top, d, rows};
    SDL_RenderCopy(r, large_glow_strip_.get(), &part, &dst);
    // Each strip must be drawn before the next one replaces its pixels.
    SDL_RenderFlush(r);
  }
  ++draws_since_clear_;
}

}  // namespace engine::render
