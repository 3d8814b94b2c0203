#include "engine/render/font_atlas.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

// Punctuation, arrows and marks the game's texts and players' names use most.
// U+25A1 (white square) doubles as the box drawn for anything missing.
constexpr char32_t kSymbols[] = {U'\u2013', U'\u2014', U'\u2018', U'\u2019', U'\u201C', U'\u201D',
                                 U'\u2022', U'\u2026', U'\u20AC', U'\u2122', U'\u2190', U'\u2191',
                                 U'\u2192', U'\u2193', U'\u2212', U'\u221E', U'\u2264', U'\u2265',
                                 U'\u25A0', U'\u25A1', U'\u25B6', U'\u25C0', U'\u25CF', U'\u2605',
                                 U'\u2606', U'\u2665', U'\u2713', U'\u2717', U'\uFFFD'};
constexpr char32_t kFallback = U'\u25A1';

struct Raster {
  char32_t cp;
  SurfaceHandle image;  // cropped to its ink
  float offset_x, offset_y, advance;
};

// Renders one glyph and crops it to the pixels that carry ink, remembering
// where the crop sits relative to the pen and the line's top.
bool rasterise(TTF_Font* font, char32_t cp, Raster& out) {
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(font, static_cast<Uint32>(cp), &minx, &maxx, &miny, &maxy, &advance) != 0)
    return false;
  out.cp = cp;
  out.advance = static_cast<float>(advance);
  out.offset_x = 0.0f;
  out.offset_y = 0.0f;
  SurfaceHandle full(
      TTF_RenderGlyph32_Blended(font, static_cast<Uint32>(cp), SDL_Color{255, 255, 255, 255}));
  if (!full) return true;  // a blank glyph: advance only
  SurfaceHandle argb(SDL_ConvertSurfaceFormat(full.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!argb) return true;
  // The rendered surface starts at the pen and the line top, unless the ink
  // reaches left of the pen or above the ascent, where it grows to fit.
  const int ascent = TTF_FontAscent(font);
  const int surface_x = std::min(0, minx);
  const int surface_y = std::min(0, ascent - maxy);
  int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
  SDL_LockSurface(argb.get());
  for (int y = 0; y < argb->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * argb->pitch);
    for (int x = 0; x < argb->w; ++x) {
      if ((row[x] >> 24) == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  SDL_UnlockSurface(argb.get());
  if (x1 < 0) return true;
  // One transparent pixel of margin keeps linear filtering from bleeding in
  // the neighbour's ink when the atlas is scaled.
  const int w = x1 - x0 + 3;
  const int h = y1 - y0 + 3;
  SurfaceHandle crop(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!crop) return true;
  SDL_FillRect(crop.get(), nullptr, 0);
  SDL_SetSurfaceBlendMode(argb.get(), SDL_BLENDMODE_NONE);
  SDL_Rect src{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  SDL_Rect dst{1, 1, src.w, src.h};
  SDL_BlitSurface(argb.get(), &src, crop.get(), &dst);
  out.image = std::move(crop);
  out.offset_x = static_cast<float>(surface_x + x0 - 1);
  out.offset_y = static_cast<float>(surface_y + y0 - 1);
  return true;
}

}  // namespace

std::span<const char32_t> FontAtlas::symbols() {
  return kSymbols;
}

std::unique_ptr<FontAtlas> FontAtlas::build(TTF_Font* font, int pixel_size) {
  if (!font) return nullptr;
  std::vector<Raster> rasters;
  rasters.reserve(256);
  const auto add = [&](char32_t cp) {
    if (!TTF_GlyphIsProvided32(font, static_cast<Uint32>(cp))) return;
    Raster r{};
    if (rasterise(font, cp, r)) rasters.push_back(std::move(r));
  };
  for (char32_t cp = 0x20; cp <= 0x7E; ++cp) add(cp);
  for (char32_t cp = 0xA0; cp <= 0xFF; ++cp) add(cp);
  for (char32_t cp : kSymbols) add(cp);
  if (rasters.empty()) return nullptr;

  // Shelf packing, tallest first, into a width near the square root of the ink area.
  std::vector<std::size_t> order(rasters.size());
  long area = 0;
  for (std::size_t i = 0; i < rasters.size(); ++i) {
    order[i] = i;
    if (rasters[i].image) area += static_cast<long>(rasters[i].image->w) * rasters[i].image->h;
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int ha = rasters[a].image ? rasters[a].image->h : 0;
    const int hb = rasters[b].image ? rasters[b].image->h : 0;
    return ha > hb;
  });
  int width = 64;
  while (width < 4096 && static_cast<long>(width) * width < area * 2) width *= 2;
  std::vector<SDL_Rect> placed(rasters.size(), SDL_Rect{0, 0, 0, 0});
  int x = 0, y = 0, shelf = 0;
  for (std::size_t i : order) {
    const SDL_Surface* img = rasters[i].image.get();
    if (!img) continue;
    if (x + img->w > width) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    placed[i] = SDL_Rect{x, y, img->w, img->h};
    x += img->w;
    shelf = std::max(shelf, img->h);
  }
  const int height = std::max(1, y + shelf);

  std::unique_ptr<FontAtlas> atlas(new FontAtlas());
  atlas->surface_.reset(
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!atlas->surface_) return nullptr;
  SDL_FillRect(atlas->surface_.get(), nullptr, 0);
  atlas->pixel_size_ = pixel_size;
  atlas->ascent_ = static_cast<float>(TTF_FontAscent(font));
  atlas->line_height_ = static_cast<float>(TTF_FontLineSkip(font));
  atlas->latin_.fill(-1);
  atlas->glyphs_.reserve(rasters.size());
  for (std::size_t i = 0; i < rasters.size(); ++i) {
    Raster& r = rasters[i];
    Glyph g;
    g.advance = r.advance;
    g.offset_x = r.offset_x;
    g.offset_y = r.offset_y;
    if (r.image) {
      SDL_SetSurfaceBlendMode(r.image.get(), SDL_BLENDMODE_NONE);
      SDL_Rect dst = placed[i];
      SDL_BlitSurface(r.image.get(), nullptr, atlas->surface_.get(), &dst);
      // The inner rectangle, without the margin, is what gets drawn.
      g.source = SDL_Rect{placed[i].x + 1, placed[i].y + 1, placed[i].w - 2, placed[i].h - 2};
      g.offset_x += 1.0f;
      g.offset_y += 1.0f;
    }
    const int index = static_cast<int>(atlas->glyphs_.size());
    atlas->glyphs_.push_back(g);
    if (r.cp < 256) {
      atlas->latin_[r.cp] = static_cast<std::int16_t>(index);
    } else {
      atlas->symbol_index_.emplace_back(r.cp, index);
    }
  }
  std::sort(atlas->symbol_index_.begin(), atlas->symbol_index_.end());
  int fallback = atlas->index_of(kFallback);
  if (fallback < 0) fallback = atlas->index_of(U'?');
  atlas->fallback_ = fallback < 0 ? 0 : fallback;
  return atlas;
}

int FontAtlas::index_of(char32_t cp) const {
  if (cp < 256) return latin_[cp];
  const auto it = std::lower_bound(symbol_index_.begin(), symbol_index_.end(),
                                   std::pair<char32_t, int>{cp, -1});
  if (it != symbol_index_.end() && it->first == cp) return it->second;
  return -1;
}

bool FontAtlas::has_glyph(char32_t cp) const {
  return index_of(cp) >= 0;
}

const Glyph& FontAtlas::glyph(char32_t cp) const {
  const int i = index_of(cp);
  return glyphs_[static_cast<std::size_t>(i >= 0 ? i : fallback_)];
}

}  // namespace engine::render
