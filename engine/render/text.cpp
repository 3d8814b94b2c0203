#include <cmath>

#include "engine/render/render_device.h"
#include "engine/render/utf8.h"

namespace engine::render {

namespace {

// Tabs show as a space; carriage returns from pasted text show as nothing.
char32_t displayed(char32_t cp) {
  return cp == U'\t' ? U' ' : cp;
}

// Width of the line starting at `i`, in atlas pixels; leaves `i` on the
// line's end (the '\n' or the end of the text).
float line_width(const FontAtlas& atlas, std::string_view s, std::size_t& i) {
  float w = 0.0f;
  while (i < s.size() && s[i] != '\n') {
    const char32_t cp = next_codepoint(s, i);
    if (cp == U'\r') continue;
    w += atlas.glyph(displayed(cp)).advance;
  }
  return w;
}

int line_count(std::string_view s) {
  int n = 1;
  for (char c : s) n += c == '\n' ? 1 : 0;
  return n;
}

}  // namespace

SDL_Texture* RenderDevice::atlas_texture(const FontLibrary::Choice& choice) {
  TextureHandle& slot = atlas_textures_[static_cast<std::size_t>(choice.slot)];
  if (!slot) {
    slot.reset(SDL_CreateTextureFromSurface(renderer_.get(), choice.atlas->surface()));
    if (!slot) return nullptr;
    SDL_SetTextureBlendMode(slot.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(slot.get(), SDL_ScaleModeLinear);
  }
  return slot.get();
}

void RenderDevice::cover(const FontLibrary::Choice& choice, std::string_view utf8) {
  // New glyphs went into the atlas: its texture is made again when next drawn.
  if (fonts_.cover(choice, utf8)) atlas_textures_[static_cast<std::size_t>(choice.slot)].reset();
}

std::string_view RenderDevice::fit_text(std::string_view utf8, float max_width, float pixel_size,
                                        FontWeight weight, Elide side) {
  if (pixel_size <= 0.0f || utf8.find('\n') != std::string_view::npos) return utf8;
  const FontLibrary::Choice choice = fonts_.choose(weight, pixel_size * pixel_scale());
  if (!choice.atlas) return utf8;
  cover(choice, utf8);
  const FontAtlas& atlas = *choice.atlas;
  const float k = pixel_size / static_cast<float>(atlas.pixel_size());
  const auto advance = [&](char32_t cp) {
    return cp == U'\r' ? 0.0f : atlas.glyph(displayed(cp)).advance * k;
  };
  const Elided kept = elide(utf8, max_width, atlas.glyph(U'\u2026').advance * k, side, advance);
  if (!kept.cut) return utf8;
  fitted_.clear();
  if (side == Elide::Start) fitted_ += kEllipsis;
  fitted_.append(utf8.substr(kept.begin, kept.end - kept.begin));
  if (side == Elide::End) fitted_ += kEllipsis;
  return fitted_;
}

bool RenderDevice::prepare_text(float pixel_size, FontWeight weight) {
  if (pixel_size <= 0.0f) return false;
  const bool had = fonts_.has(weight, pixel_size);
  const FontLibrary::Choice choice = fonts_.choose(weight, pixel_size);
  if (!choice.atlas) return false;
  const bool had_texture = atlas_textures_[static_cast<std::size_t>(choice.slot)] != nullptr;
  atlas_texture(choice);
  return !had || !had_texture;
}

Vec2 RenderDevice::measure_text(std::string_view utf8, float pixel_size, FontWeight weight) {
  if (pixel_size <= 0.0f) return {};
  const FontLibrary::Choice choice = fonts_.choose(weight, pixel_size * pixel_scale());
  if (!choice.atlas) return {};
  cover(choice, utf8);
  const FontAtlas& atlas = *choice.atlas;
  float widest = 0.0f;
  for (std::size_t i = 0; i <= utf8.size(); ++i) {
    widest = std::max(widest, line_width(atlas, utf8, i));
  }
  const float k = pixel_size / static_cast<float>(atlas.pixel_size());
  return {widest * k, static_cast<float>(line_count(utf8)) * atlas.line_height() * k};
}

void RenderDevice::draw_text(std::string_view utf8, Vec2 pos, float pixel_size, Color color,
                             Align h, VAlign v, FontWeight weight) {
  if (utf8.empty() || pixel_size <= 0.0f || color.a <= 0.0f) return;
  const float px_size = pixel_size * pixel_scale();
  const FontLibrary::Choice choice = fonts_.choose(weight, px_size);
  if (!choice.atlas) return;
  cover(choice, utf8);
  SDL_Texture* texture = atlas_texture(choice);
  if (!texture) return;
  const FontAtlas& atlas = *choice.atlas;
  const float k = px_size / static_cast<float>(atlas.pixel_size());
  const float inv_w = 1.0f / static_cast<float>(atlas.surface()->w);
  const float inv_h = 1.0f / static_cast<float>(atlas.surface()->h);
  const SDL_Color c{to_byte(color.r), to_byte(color.g), to_byte(color.b), to_byte(color.a)};
  const SDL_Color own{255, 255, 255, c.a};  // for glyphs with colours of their own

  const Vec2 anchor = to_pixel(pos);
  const float line_h = atlas.line_height() * k;
  const float block_h = static_cast<float>(line_count(utf8)) * line_h;
  float top = anchor.y;
  switch (v) {
    case VAlign::Top:
      break;
    case VAlign::Middle:
      top -= block_h * 0.5f;
      break;
    case VAlign::Bottom:
      top -= block_h;
      break;
    case VAlign::Baseline:
      top -= atlas.ascent() * k;
      break;
  }

  vertices_.clear();
  indices_.clear();
  std::size_t i = 0;
  while (true) {
    std::size_t end = i;
    const float width = line_width(atlas, utf8, end) * k;
    float pen = anchor.x;
    if (h == Align::Center) pen -= width * 0.5f;
    if (h == Align::Right) pen -= width;
    // Whole pixels keep glyphs drawn at their own size crisp.
    pen = std::round(pen);
    const float line_top = std::round(top);
    while (i < end) {
      const char32_t cp = next_codepoint(utf8, i);
      if (cp == U'\r') continue;
      const Glyph& g = atlas.glyph(displayed(cp));
      if (g.source.w > 0 && g.source.h > 0) {
        const float x0 = pen + g.offset_x * k;
        const float y0 = line_top + g.offset_y * k;
        const float x1 = x0 + static_cast<float>(g.source.w) * k;
        const float y1 = y0 + static_cast<float>(g.source.h) * k;
        const float u0 = static_cast<float>(g.source.x) * inv_w;
        const float v0 = static_cast<float>(g.source.y) * inv_h;
        const float u1 = static_cast<float>(g.source.x + g.source.w) * inv_w;
        const float v1 = static_cast<float>(g.source.y + g.source.h) * inv_h;
        const int base = static_cast<int>(vertices_.size());
        const SDL_Color gc = g.colour ? own : c;
        vertices_.push_back(SDL_Vertex{{x0, y0}, gc, {u0, v0}});
        vertices_.push_back(SDL_Vertex{{x1, y0}, gc, {u1, v0}});
        vertices_.push_back(SDL_Vertex{{x1, y1}, gc, {u1, v1}});
        vertices_.push_back(SDL_Vertex{{x0, y1}, gc, {u0, v1}});
        for (int d : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + d);
      }
      pen += g.advance * k;
    }
    if (end >= utf8.size()) break;
    i = end + 1;  // past the '\n'
    top += line_h;
  }
  submit_textured(texture);
}

}  // namespace engine::render
