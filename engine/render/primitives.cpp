#include <algorithm>
#include <cmath>

#include "engine/render/blend.h"
#include "engine/render/render_device.h"
#include "engine/render/shapes.h"

namespace engine::render {

namespace {

SDL_Color to_sdl(Color c) {
  return SDL_Color{to_byte(c.r), to_byte(c.g), to_byte(c.b), to_byte(c.a)};
}

}  // namespace

float RenderDevice::pixel_scale() const {
  float s = screen_space_ ? 1.0f : mapping_.pixels_per_unit();
  if (has_local_) s *= std::max(std::fabs(local_.scale.x), std::fabs(local_.scale.y));
  return s;
}

Vec2 RenderDevice::to_pixel(Vec2 p) const {
  if (has_local_) p = local_.apply(p);
  const Vec2 q = screen_space_ ? p : mapping_.world_to_pixel(p);
  return q + pixel_offset_;
}

int RenderDevice::auto_segments(float radius) const {
  // Keeps the gap between the true circle and its polygon well under a pixel
  // without spending triangles on small dots.
  const float px = std::fabs(radius) * pixel_scale();
  return std::clamp(static_cast<int>(std::ceil(4.0f * std::sqrt(px))), 8, 128);
}

void RenderDevice::submit_scratch() {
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

void RenderDevice::submit_textured(SDL_Texture* texture) {
  if (!texture || vertices_.empty() || indices_.empty()) return;
  ++draws_since_clear_;
  SDL_RenderGeometry(flushed_renderer(), texture, vertices_.data(),
                     static_cast<int>(vertices_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
}

void RenderDevice::fill_circle(Vec2 center, float radius, Color color, int segments) {
  if (radius <= 0.0f || color.a <= 0.0f) return;
  const int sides = std::max(segments > 0 ? segments : auto_segments(radius), 3);
  if (cpu_fill(color)) {
    // The same corners as the triangle fan's.
    if (polygon_.capacity() < 128) polygon_.reserve(128);
    polygon_.resize(static_cast<std::size_t>(sides));
    const float step = 2.0f * kPi / static_cast<float>(sides);
    for (int i = 0; i < sides; ++i) {
      const float a = step * static_cast<float>(i);
      polygon_[static_cast<std::size_t>(i)] = {center.x - std::sin(a) * radius,
                                               center.y + std::cos(a) * radius};
    }
    if (fill_convex_on_cpu(polygon_, color)) return;
  }
  scratch_.clear();
  shapes::append_circle(scratch_, center, radius, color, sides);
  submit_scratch();
}

void RenderDevice::fill_ring(Vec2 center, float inner_radius, float outer_radius, Color color,
                             int segments) {
  if (outer_radius <= inner_radius || color.a <= 0.0f) return;
  scratch_.clear();
  shapes::append_ring(scratch_, center, inner_radius, outer_radius, color,
                      segments > 0 ? segments : auto_segments(outer_radius));
  submit_scratch();
}

void RenderDevice::fill_polygon(std::span<const Vec2> convex_points, Color color) {
  if (color.a <= 0.0f) return;
  if (cpu_fill(color) && fill_convex_on_cpu(convex_points, color)) return;
  scratch_.clear();
  shapes::append_convex(scratch_, convex_points, color);
  submit_scratch();
}

void RenderDevice::fill_rect(Rect rect, Color color) {
  if (color.a <= 0.0f) return;
  if (fill_rect_on_cpu(rect, color)) return;
  scratch_.clear();
  shapes::append_rect(scratch_, rect, color);
  submit_scratch();
}

void RenderDevice::fill_rounded_rect(Rect rect, float radius, Color color) {
  if (color.a <= 0.0f) return;
  const bool was_screen = screen_space_;
  if (!has_local_) {
    // Drawn in whole output pixels: the bands then meet exactly, where a
    // fraction would leave a hairline gap or a doubly blended seam across a
    // translucent panel.
    const Vec2 a = to_pixel({rect.x, rect.y});
    const Vec2 b = to_pixel({rect.x + rect.w, rect.y + rect.h});
    const float x0 = std::round(std::min(a.x, b.x)), x1 = std::round(std::max(a.x, b.x));
    const float y0 = std::round(std::min(a.y, b.y)), y1 = std::round(std::max(a.y, b.y));
    radius = std::round(radius * pixel_scale());
    rect = {x0, y0, x1 - x0, y1 - y0};
    screen_space_ = true;
  }
  const float px = radius * pixel_scale();
  const int corner_segments =
      std::clamp(static_cast<int>(std::ceil(1.5f * std::sqrt(std::max(px, 0.0f)))), 2, 16);
  if (!has_local_ && (fill_rounded_rect_on_cpu(rect, radius, corner_segments, color) ||
                      draw_cached_panel(rect, radius, color))) {
    screen_space_ = was_screen;
    return;
  }
  scratch_.clear();
  shapes::append_rounded_rect(scratch_, rect, radius, color, corner_segments);
  submit_scratch();
  screen_space_ = was_screen;
}

bool RenderDevice::draw_cached_panel(Rect rect, float radius, Color color) {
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
  // A new key may make room in the cache: what the CPU holds goes out first.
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
  const SDL_Rect dst{static_cast<int>(rect.x) - kPad, static_cast<int>(rect.y) - kPad, picture->w,
                     picture->h};
  ++draws_since_clear_;
  // On the CPU: blended into the output, covered pixels only.
  if (backend_->blend(picture->pixels.data(), picture->run_start.data(), picture->run_end.data(),
                      dst, panels_.generation()))
    return true;
  SDL_Texture* texture = picture->texture_for(r);
  if (!texture) return false;
  SDL_RenderCopy(r, texture, nullptr, &dst);
  return true;
}

void RenderDevice::draw_line(Vec2 a, Vec2 b, float width, Color color) {
  if (color.a <= 0.0f || width <= 0.0f) return;
  scratch_.clear();
  shapes::append_line(scratch_, a, b, width, color);
  submit_scratch();
}

void RenderDevice::stroke_polyline(std::span<const Vec2> points, float width, Color color,
                                   bool closed) {
  if (color.a <= 0.0f || width <= 0.0f) return;
  scratch_.clear();
  shapes::append_polyline(scratch_, points, width, color, closed);
  submit_scratch();
}

void RenderDevice::fill_triangles(std::span<const Vertex> triangles) {
  scratch_.assign(triangles.begin(), triangles.end());
  submit_scratch();
}

SDL_Texture* RenderDevice::glow_texture() {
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

bool RenderDevice::prepare_glow() {
  // The software renderer keeps tinted copies per size and colour instead,
  // made as they are met; the plain disc is still its fallback.
  const bool had = glow_ != nullptr;
  glow_texture();
  return !had && glow_ != nullptr;
}

void RenderDevice::glow_circle(Vec2 center, float radius, Color color) {
  if (radius <= 0.0f || color.a <= 0.0f) return;
  if (software_) {
    const Vec2 c = to_pixel(center);
    const int diameter = static_cast<int>(std::lround(2.0f * radius * pixel_scale()));
    if (diameter < 1) return;
    int actual = diameter;
    const std::uint32_t* pixels = nullptr;
    const int* row_start = nullptr;
    SDL_Renderer* r = renderer_.get();
    const int served = GlowCache::bucket(diameter);
    if (served > GlowCache::kMaxPixelsDiameter && served <= GlowCache::kMaxDiameter) {
      if (backend_->takes_pieces())
        blend_large_glow(c, served, to_sdl(color));
      else
        copy_large_glow(c, served, to_sdl(color));
      return;
    }
    // A glow not kept yet: what the CPU holds goes out first (the cache may
    // let go of a glow whose pixels it points at).
    if (!glows_.holds(diameter, to_sdl(color))) r = flushed_renderer();
    // Blended on the CPU, a glow needs no texture.
    const bool on_cpu = backend_->takes_pieces();
    SDL_Texture* tinted =
        glows_.get(r, diameter, to_sdl(color), actual, &pixels, &row_start, /*texture=*/!on_cpu);
    const SDL_Rect dst{static_cast<int>(std::lround(c.x - 0.5f * static_cast<float>(actual))),
                       static_cast<int>(std::lround(c.y - 0.5f * static_cast<float>(actual))),
                       actual, actual};
    if (pixels && on_cpu && backend_->blend(pixels, row_start, nullptr, dst, glows_.generation())) {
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

void RenderDevice::large_glow_colour(SDL_Color color) {
  if (color.a != large_glow_alpha_) {
    // A glow held for the CPU may still read the table.
    finish_cpu();
    GlowCache::alpha_table(color.a, large_glow_table_);
    large_glow_generation_.bump();
    large_glow_alpha_ = color.a;
  }
}

void RenderDevice::copy_large_glow(Vec2 c, int d, SDL_Color color) {
  SDL_Renderer* r = flushed_renderer();
  large_glow_colour(color);
  const std::uint32_t rgb = (static_cast<std::uint32_t>(color.r) << 16) |
                            (static_cast<std::uint32_t>(color.g) << 8) | color.b;
  if (SDL_Texture* picture = SDL_GetRenderTarget(r);
      picture && backend_->kind() == Backend::Cpu && blend_large_glow_into(picture, c, d, rgb)) {
    return;
  }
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

bool RenderDevice::blend_large_glow_into(SDL_Texture* picture, Vec2 c, int d, std::uint32_t rgb) {
  // On the CPU backend a picture is pixels in memory as well: each strip of it the
  // glow covers is read, blended on the CPU and written back, as the output
  // is blended into (SDL's own blend of a copy costs several times as much).
  SDL_Renderer* r = flushed_renderer();
  int w = 0, h = 0;
  if (SDL_QueryTexture(picture, nullptr, nullptr, &w, &h) != 0) return false;
  const SDL_Rect dst{static_cast<int>(std::lround(c.x - 0.5f * static_cast<float>(d))),
                     static_cast<int>(std::lround(c.y - 0.5f * static_cast<float>(d))), d, d};
  const SDL_Rect clip{0, 0, w, h};
  SDL_Rect area{};
  ++draws_since_clear_;
  if (!SDL_IntersectRect(&dst, &clip, &area)) return true;
  SDL_RenderFlush(r);
  large_glow_row_.resize(static_cast<std::size_t>(area.w) * kGlowStripRows);
  large_glow_line_.resize(static_cast<std::size_t>(d));
  for (int top = area.y; top < area.y + area.h; top += kGlowStripRows) {
    const SDL_Rect strip{area.x, top, area.w, std::min(kGlowStripRows, area.y + area.h - top)};
    if (SDL_RenderReadPixels(r, &strip, SDL_PIXELFORMAT_ARGB8888, large_glow_row_.data(),
                             area.w * 4) != 0)
      return top != area.y;  // nothing drawn yet: the caller draws it another way
    for (int k = 0; k < strip.h; ++k) {
      const int y = top + k - dst.y;
      int first = 0, last = 0;
      GlowCache::visible_columns(large_glow_table_, d, y, first, last);
      const int x0 = std::max(area.x, dst.x + first);
      const int x1 = std::min(area.x + area.w, dst.x + last);
      if (x0 >= x1) continue;
      GlowCache::row(large_glow_table_, rgb, d, y, x0 - dst.x, x1 - dst.x, large_glow_line_.data());
      blend_span(large_glow_line_.data(),
                 large_glow_row_.data() + static_cast<std::size_t>(k) * area.w + (x0 - area.x),
                 x1 - x0);
    }
    SDL_UpdateTexture(picture, &strip, large_glow_row_.data(), area.w * 4);
  }
  return true;
}

void RenderDevice::blend_large_glow(Vec2 c, int d, SDL_Color color) {
  large_glow_colour(color);
  const std::uint32_t rgb = (static_cast<std::uint32_t>(color.r) << 16) |
                            (static_cast<std::uint32_t>(color.g) << 8) | color.b;
  // Placed as a kept glow of the same size would be.
  const SDL_Rect dst{static_cast<int>(std::lround(c.x - 0.5f * static_cast<float>(d))),
                     static_cast<int>(std::lround(c.y - 0.5f * static_cast<float>(d))), d, d};
  ++draws_since_clear_;
  backend_->glow(large_glow_table_, large_glow_generation_, rgb, dst);
}

}  // namespace engine::render
