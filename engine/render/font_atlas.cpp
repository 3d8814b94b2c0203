/*
 * Turns the glyphs of one font size into a single packed surface and answers where each one sits
 * in it. A Builder rasterises the first set in steps, each glyph cropped to its ink, into its
 * Pending list; pack then sorts that list by height, lays it out in shelves, copies the pixels and
 * fills two lookup tables, a direct one below U+0100 and a sorted one above. Later code points go
 * through add, which takes room at the pen position pack left behind and records the glyph last.
 * Adding a glyph with ink needs the surface in place; lookups do not.
 */
#include "engine/render/font_atlas.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

// A glyph without ink keeps a null image and still counts through its advance. With an image, the
// offsets point at the crop's transparent margin, one pixel left of and above the ink.
struct Raster {
  char32_t cp;
  SurfaceHandle image;  // cropped to its ink
  float offset_x, offset_y, advance;
};

// Renders one glyph and crops it to the pixels that carry ink, remembering
// where the crop sits relative to the pen and the line's top.
bool rasterise(TTF_Font* font, char32_t cp, Raster& out) {
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  // Failed metrics are the one case that returns false. The failures further down return true with
  // no image, so the glyph keeps its advance and draws nothing.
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
  // With minx -2 the surface begins two pixels left of the pen, so surface_x is -2; with minx 3 it
  // begins at the pen and the gap is found by the scan below.
  const int surface_x = std::min(0, minx);
  const int surface_y = std::min(0, ascent - maxy);
  // The box starts inside out, so the first inked pixel sets all four sides, and x1 still at -1
  // after the scan means there was no ink.
  int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
  SDL_LockSurface(argb.get());
  for (int y = 0; y < argb->h; ++y) {
    // The pitch counts bytes and may exceed four times the width, so rows are stepped in bytes
    // before the cast to pixels.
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
  // Ink on rows 5 to 9 is five rows, and 9 - 5 + 3 = 7 adds a margin row on either side.
  const int h = y1 - y0 + 3;
  SurfaceHandle crop(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!crop) return true;
  SDL_FillRect(crop.get(), nullptr, 0);
  // Copy alpha and colour as they are. Blending onto the cleared crop would multiply the white of
  // soft edges by their alpha, and has_colour would then take the grey for a coloured glyph.
  SDL_SetSurfaceBlendMode(argb.get(), SDL_BLENDMODE_NONE);
  SDL_Rect src{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  SDL_Rect dst{1, 1, src.w, src.h};
  SDL_BlitSurface(argb.get(), &src, crop.get(), &dst);
  out.image = std::move(crop);
  // The -1 accounts for the margin: with surface_x -2 and ink from column 0, the crop starts at -3
  // and the ink itself at -2.
  out.offset_x = static_cast<float>(surface_x + x0 - 1);
  out.offset_y = static_cast<float>(surface_y + y0 - 1);
  return true;
}

// A smaller copy of an ARGB surface, each pixel the average of the source
// pixels it covers (weighted by their alpha, so edges do not darken).
SurfaceHandle shrink(SDL_Surface* src, float scale) {
  // Rounding may give 0 for a thin glyph, so each side is kept at one pixel or more.
  const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(src->w) * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(src->h) * scale)));
  SurfaceHandle dst(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!dst) return dst;
  SDL_LockSurface(src);
  SDL_LockSurface(dst.get());
  const auto pixel = [&](int x, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) +
                                           static_cast<std::ptrdiff_t>(y) * src->pitch)[x];
  };
  for (int y = 0; y < h; ++y) {
    // Rows and columns map to source ranges by integer division: from 100 pixels to 25, index 3
    // covers 12 up to but not including 16. The max keeps a range from being empty.
    const int sy0 = y * src->h / h;
    const int sy1 = std::max(sy0 + 1, (y + 1) * src->h / h);
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * dst->pitch);
    for (int x = 0; x < w; ++x) {
      const int sx0 = x * src->w / w;
      const int sx1 = std::max(sx0 + 1, (x + 1) * src->w / w);
      double a = 0, r = 0, g = 0, b = 0;
      for (int sy = sy0; sy < sy1; ++sy) {
        for (int sx = sx0; sx < sx1; ++sx) {
          const Uint32 p = pixel(sx, sy);
          const double pa = static_cast<double>(p >> 24);
          a += pa;
          r += pa * static_cast<double>((p >> 16) & 0xFF);
          g += pa * static_cast<double>((p >> 8) & 0xFF);
          b += pa * static_cast<double>(p & 0xFF);
        }
      }
      // Alpha is averaged over all pixels covered, colour over the alpha alone. One opaque red and
      // one clear pixel give alpha 128 with red still 255. White stays exactly white, which
      // has_colour relies on.
      const double n = static_cast<double>((sx1 - sx0) * (sy1 - sy0));
      Uint32 out = 0;
      if (a > 0) {
        const auto ch = [](double v) { return static_cast<Uint32>(std::clamp(v, 0.0, 255.0)); };
        out = (ch(a / n + 0.5) << 24) | (ch(r / a + 0.5) << 16) | (ch(g / a + 0.5) << 8) |
              ch(b / a + 0.5);
      }
      row[x] = out;
    }
  }
  SDL_UnlockSurface(dst.get());
  SDL_UnlockSurface(src);
  return dst;
}

// Whether any inked pixel is not white: a glyph with colours of its own.
bool has_colour(SDL_Surface* s) {
  bool coloured = false;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h && !coloured; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      // Clear pixels are skipped because their colour bits are not seen; cleared margins hold
      // black there and would count as colour.
      if ((row[x] >> 24) != 0 && (row[x] & 0xFFFFFF) != 0xFFFFFF) {
        coloured = true;
        break;
      }
    }
  }
  SDL_UnlockSurface(s);
  return coloured;
}

// The first set's code points, in the order they are rasterised.
std::vector<char32_t> first_set() {
  // Glyph indices follow this order, less the code points the font lacks, so the space normally
  // gets index 0.
  std::vector<char32_t> cps;
  for (char32_t cp = 0x20; cp <= 0x7E; ++cp) cps.push_back(cp);
  for (char32_t cp = 0xA0; cp <= 0xFF; ++cp) cps.push_back(cp);
  for (char32_t cp : kSymbols) cps.push_back(cp);
  return cps;
}

}  // namespace

std::span<const char32_t> FontAtlas::symbols() {
  return kSymbols;
}

int FontAtlas::first_set_size() {
  // 95 + 96 + 29 = 220. The ranges must match those in first_set, and code points the font lacks
  // are counted too.
  return (0x7E - 0x20 + 1) + (0xFF - 0xA0 + 1) + static_cast<int>(std::size(kSymbols));
}

// Progress of a build: next is the first code point not yet tried, and rasters holds those that
// succeeded, so it can end up shorter than cps.
struct FontAtlas::Builder::Pending {
  std::vector<char32_t> cps = first_set();
  std::size_t next = 0;
  std::vector<Raster> rasters;
};

FontAtlas::Builder::Builder(TTF_Font* font, int pixel_size)
    : font_(font), pixel_size_(pixel_size), pending_(std::make_unique<Pending>()) {
  pending_->rasters.reserve(pending_->cps.size());
}

// Defined here because unique_ptr can delete Pending only where its full type is known.
FontAtlas::Builder::~Builder() = default;

bool FontAtlas::Builder::step(int count) {
  Pending& p = *pending_;
  // The count is of code points tried, so those the font lacks use it up as well. A null font
  // skips them all, which leaves rasters empty and makes pack return null.
  for (int n = 0; n < count && p.next < p.cps.size(); ++n) {
    const char32_t cp = p.cps[p.next++];
    if (!font_ || !TTF_GlyphIsProvided32(font_, static_cast<Uint32>(cp))) continue;
    Raster r{};
    if (rasterise(font_, cp, r)) p.rasters.push_back(std::move(r));
  }
  return p.next >= p.cps.size();
}

std::unique_ptr<FontAtlas> FontAtlas::Builder::finish() {
  // The count exceeds the whole set, so one call completes whatever earlier steps left.
  while (!step(1 << 16)) {
  }
  return FontAtlas::pack(font_, pixel_size_, *pending_);
}

std::unique_ptr<FontAtlas> FontAtlas::build(TTF_Font* font, int pixel_size) {
  if (!font) return nullptr;
  return Builder(font, pixel_size).finish();
}

std::unique_ptr<FontAtlas> FontAtlas::pack(TTF_Font* font, int pixel_size,
                                           Builder::Pending& pending) {
  if (!font) return nullptr;
  std::vector<Raster>& rasters = pending.rasters;
  if (rasters.empty()) return nullptr;

  // Shelf packing, tallest first, into a width near the square root of the ink area.
  std::vector<std::size_t> order(rasters.size());
  long area = 0;
  for (std::size_t i = 0; i < rasters.size(); ++i) {
    order[i] = i;
    if (rasters[i].image) area += static_cast<long>(rasters[i].image->w) * rasters[i].image->h;
  }
  // Sorts indices, not the rasters, so placed and the final glyph order still follow the first
  // set. Similar heights share a shelf and waste little room; glyphs without an image go last.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int ha = rasters[a].image ? rasters[a].image->h : 0;
    const int hb = rasters[b].image ? rasters[b].image->h : 0;
    return ha > hb;
  });
  // Powers of two until the square holds twice the ink area: for an area of 10000, 64 and 128 fall
  // short of 20000 and 256 is taken.
  int width = 64;
  while (width < 4096 && static_cast<long>(width) * width < area * 2) width *= 2;
  std::vector<SDL_Rect> placed(rasters.size(), SDL_Rect{0, 0, 0, 0});
  int x = 0, y = 0, shelf = 0;
  for (std::size_t i : order) {
    const SDL_Surface* img = rasters[i].image.get();
    if (!img) continue;
    // A glyph that would cross the right edge opens a new shelf, below the tallest glyph of the
    // current one: at width 256, x 240 plus 20 wraps.
    if (x + img->w > width) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    placed[i] = SDL_Rect{x, y, img->w, img->h};
    x += img->w;
    shelf = std::max(shelf, img->h);
  }
  // At least 1, so a set without ink still gets a surface, and so that doubling the height in
  // reserve can grow it.
  const int height = std::max(1, y + shelf);

  std::unique_ptr<FontAtlas> atlas(new FontAtlas());
  atlas->surface_.reset(
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!atlas->surface_) return nullptr;
  SDL_FillRect(atlas->surface_.get(), nullptr, 0);
  atlas->width_ = width;
  atlas->height_ = height;
  atlas->pixel_size_ = pixel_size;
  atlas->ascent_ = static_cast<float>(TTF_FontAscent(font));
  atlas->line_height_ = static_cast<float>(TTF_FontLineSkip(font));
  // -1 marks a code point without a glyph, since 0 is a valid index.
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
  // The binary search in index_of needs this order; sorting here leaves kSymbols free to be listed
  // in any order.
  std::sort(atlas->symbol_index_.begin(), atlas->symbol_index_.end());
  // Glyphs added later start on a shelf of their own below the first set.
  atlas->pen_y_ = y + shelf;
  // The box, then the question mark, then the first glyph. That one exists because empty rasters
  // were turned away above, so fallback_ is a valid index.
  int fallback = atlas->index_of(kFallback);
  if (fallback < 0) fallback = atlas->index_of(U'?');
  atlas->fallback_ = fallback < 0 ? 0 : fallback;
  return atlas;
}

int FontAtlas::index_of(char32_t cp) const {
  if (cp < 256) return latin_[cp];
  // Pairs compare by code point, then index. As stored indices start at 0, searching with -1 lands
  // on the entry for cp itself, if there is one.
  const auto it = std::lower_bound(symbol_index_.begin(), symbol_index_.end(),
                                   std::pair<char32_t, int>{cp, -1});
  if (it != symbol_index_.end() && it->first == cp) return it->second;
  return -1;
}

bool FontAtlas::has_glyph(char32_t cp) const {
  return index_of(cp) >= 0;
}

bool FontAtlas::is_missing(char32_t cp) const {
  return std::binary_search(missing_.begin(), missing_.end(), cp);
}

void FontAtlas::mark_missing(char32_t cp) {
  // Keeps the list sorted and free of duplicates, as the binary search in is_missing expects.
  const auto it = std::lower_bound(missing_.begin(), missing_.end(), cp);
  if (it == missing_.end() || *it != cp) missing_.insert(it, cp);
}

void FontAtlas::insert(char32_t cp, const Glyph& g) {
  // New glyphs go at the end, so the indices already in both tables stay valid. The caller checks
  // first that cp is absent.
  const int index = static_cast<int>(glyphs_.size());
  glyphs_.push_back(g);
  if (cp < 256) {
    latin_[cp] = static_cast<std::int16_t>(index);
    return;
  }
  const std::pair<char32_t, int> entry{cp, index};
  symbol_index_.insert(std::lower_bound(symbol_index_.begin(), symbol_index_.end(), entry), entry);
}

void FontAtlas::add_blank(char32_t cp) {
  // A default Glyph has an empty source and no advance; the entry makes has_glyph true, so the
  // code point is not looked for again.
  if (index_of(cp) < 0) insert(cp, Glyph{});
}

bool FontAtlas::reserve(int w, int h, SDL_Rect& out) {
  constexpr int kMaxSide = 4096;
  SDL_Surface* s = surface_.get();
  if (!s) return false;
  if (w > kMaxSide || h > kMaxSide) return false;
  // The same wrap as in pack. The first call finds shelf_ at 0 and starts at pen_y_, just under
  // the first set.
  if (pen_x_ + w > s->w) {
    pen_x_ = 0;
    pen_y_ += shelf_;
    shelf_ = 0;
  }
  const int need_w = std::max(s->w, w);
  // The height doubles so that growth, which copies the whole surface, stays rare: a 20 pixel
  // glyph at row 250 of 256 takes it to 512.
  int need_h = s->h;
  while (pen_y_ + h > need_h) need_h *= 2;
  if (need_w != s->w || need_h != s->h) {
    // When doubling passes the limit, just the height needed is tried: from 3000 rows with 3100
    // needed, 6000 is dropped for 3100.
    if (need_h > kMaxSide) need_h = std::max(s->h, pen_y_ + h);
    if (need_h > kMaxSide) return false;
    SurfaceHandle grown(
        SDL_CreateRGBSurfaceWithFormat(0, need_w, need_h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!grown) return false;
    SDL_FillRect(grown.get(), nullptr, 0);
    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
    // The old pixels keep their place at the top left, so the source rectangles of existing glyphs
    // stay right.
    SDL_BlitSurface(s, nullptr, grown.get(), nullptr);
    surface_ = std::move(grown);
    width_ = need_w;
    height_ = need_h;
  }
  out = SDL_Rect{pen_x_, pen_y_, w, h};
  pen_x_ += w;
  shelf_ = std::max(shelf_, h);
  return true;
}

bool FontAtlas::add(TTF_Font* font, std::uint8_t face, char32_t cp) {
  if (!font || index_of(cp) >= 0) return index_of(cp) >= 0;
  Raster r{};
  if (!rasterise(font, cp, r)) return false;
  // Put the face's baseline on ours; shrink a face whose line is far taller
  // than ours (a bitmap emoji font has one large size only).
  const float face_ascent = static_cast<float>(TTF_FontAscent(font));
  const float face_height = static_cast<float>(TTF_FontHeight(font));
  float scale = 1.0f;
  // For a line of 20 pixels, a face 100 high is scaled by 0.2, while one 28 high is under the
  // limit of 30 and stays as it is.
  if (face_height > line_height_ * 1.5f && face_height > 0.0f) scale = line_height_ / face_height;
  Glyph g;
  g.face = face;
  g.advance = r.advance * scale;
  if (r.image) {
    SurfaceHandle image = scale < 1.0f ? shrink(r.image.get(), scale) : std::move(r.image);
    if (!image) return false;
    g.colour = has_colour(image.get());
    // Scaled images get a transparent pixel of margin here, as crops have.
    const bool scaled = scale < 1.0f;
    const int pad = scaled ? 1 : 0;
    SDL_Rect dst{};
    // Room is taken before insert, so a failure here leaves no glyph entry pointing at pixels that
    // were not copied.
    if (!reserve(image->w + 2 * pad, image->h + 2 * pad, dst)) return false;
    SDL_SetSurfaceBlendMode(image.get(), SDL_BLENDMODE_NONE);
    SDL_Rect at{dst.x + pad, dst.y + pad, image->w, image->h};
    SDL_BlitSurface(image.get(), nullptr, surface_.get(), &at);
    // The inner rectangle, without the margin, is what gets drawn.
    g.source = SDL_Rect{dst.x + 1, dst.y + 1, dst.w - 2, dst.h - 2};
    // An unscaled crop is drawn without its margin, so its offset moves in by one. A scaled image
    // is drawn whole, old margin included, and needs no shift.
    const float inner = scaled ? 0.0f : 1.0f;
    g.offset_x = (r.offset_x + inner) * scale;
    // Measures from the face's baseline, scales, then adds our ascent: offset 10 under a face
    // ascent of 80, at scale 0.2 with our ascent 16, gives 16 - 14 = 2.
    g.offset_y = ascent_ + (r.offset_y + inner - face_ascent) * scale;
  }
  insert(cp, g);
  return true;
}

const Glyph& FontAtlas::glyph(char32_t cp) const {
  const int i = index_of(cp);
  // The reference points into glyphs_, so adding another glyph may leave it dangling.
  return glyphs_[static_cast<std::size_t>(i >= 0 ? i : fallback_)];
}

}  // namespace engine::render
