/*
 * Lays out and draws UTF-8 text from glyph atlases, and measures or shortens it with the same
 * advances. Measuring, fitting and drawing each choose an atlas, run cover for missing glyphs, and
 * scale atlas pixels by a factor k. An atlas's pixels move between a surface, where glyphs are
 * added, and a texture, which is drawn from. draw_text offers a one-line text to draw_cached_text,
 * which copies a picture built by make_text_picture; other text becomes quads in vertices_ and
 * indices_, submitted as one batch.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/sdl_backend.h"
#include "engine/render/utf8.h"

namespace engine::render {

namespace {

// A copy of colours already multiplied by their alpha, over what is there.
SDL_BlendMode premultiplied_blend() {
  // The source factor is one because the colours already carry their alpha; SDL's ordinary blend
  // would multiply by it a second time and darken soft edges.
  return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                    SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                    SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

// Tabs show as a space; carriage returns from pasted text show as nothing.
char32_t displayed(char32_t cp) {
  // Only the tab is mapped here: line_width, fit_text and append_glyphs skip '\r' themselves
  // before asking for a glyph.
  return cp == U'\t' ? U' ' : cp;
}

// Width of the line starting at `i`, in atlas pixels; leaves `i` on the
// line's end (the '\n' or the end of the text).
float line_width(const FontAtlas& atlas, std::string_view s, std::size_t& i) {
  float w = 0.0f;
  // Testing single bytes for '\n' is sound in UTF-8, where every byte of a multi-byte sequence is
  // 0x80 or above.
  while (i < s.size() && s[i] != '\n') {
    const char32_t cp = next_codepoint(s, i);
    if (cp == U'\r') continue;
    w += atlas.glyph(displayed(cp)).advance;
  }
  return w;
}

// Counts line breaks plus one, so "" is one line and "a\n" is two, the second one empty.
int line_count(std::string_view s) {
  int n = 1;
  for (char c : s) n += c == '\n' ? 1 : 0;
  return n;
}

}  // namespace

// Makes the slot's texture on first use and returns the kept one afterwards. Null means there was
// no surface to copy or SDL could not make or lock the texture; the slot then stays empty, so a
// later call tries again.
SDL_Texture* SdlBackend::atlas_texture(const FontLibrary::Choice& choice) {
  TextureHandle& slot = atlas_textures_[static_cast<std::size_t>(choice.slot)];
  if (slot) return slot.get();
  FontAtlas* atlas = fonts_.atlas_of(choice);
  SDL_Surface* s = atlas ? atlas->surface() : nullptr;
  if (!s) return nullptr;
  // A streaming texture, so its pixels can be read back (the software
  // renderer's is itself a surface): the atlas's own copy is let go.
  slot.reset(SDL_CreateTexture(flushed_renderer(), SDL_PIXELFORMAT_ARGB8888,
                               SDL_TEXTUREACCESS_STREAMING, s->w, s->h));
  void* pixels = nullptr;
  int pitch = 0;
  if (!slot || SDL_LockTexture(slot.get(), nullptr, &pixels, &pitch) != 0) {
    slot.reset();
    return nullptr;
  }
  // Row by row, because the locked texture's pitch may be wider than the surface's; only the w * 4
  // bytes of real pixels in each row are copied.
  for (int y = 0; y < s->h; ++y) {
    std::memcpy(
        static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch,
        static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
        static_cast<std::size_t>(s->w) * 4u);
  }
  SDL_UnlockTexture(slot.get());
  SDL_SetTextureBlendMode(slot.get(), SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(slot.get(), SDL_ScaleModeLinear);
  // Released only after the copy is complete: from here on the texture holds the pixels, and
  // restore_atlas_surface must run before glyphs can be added.
  atlas->release_surface();
  ++atlas_textures_made_;
  return slot.get();
}

void SdlBackend::restore_atlas_surface(int index, FontAtlas& atlas) {
  if (atlas.surface()) return;
  SurfaceHandle s(SDL_CreateRGBSurfaceWithFormat(0, atlas.width(), atlas.height(), 32,
                                                 SDL_PIXELFORMAT_ARGB8888));
  if (!s) return;
  SDL_FillRect(s.get(), nullptr, 0);
  TextureHandle& t = atlas_textures_[static_cast<std::size_t>(index)];
  void* pixels = nullptr;
  int pitch = 0;
  if (t && SDL_LockTexture(t.get(), nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < s->h; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
                  static_cast<const std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch,
                  static_cast<std::size_t>(s->w) * 4u);
    }
    SDL_UnlockTexture(t.get());
  }
  atlas.restore_surface(std::move(s));
}

// Goes through every slot and skips those without an atlas. The lookup passes a null atlas because
// only the slot number is known here.
void SdlBackend::restore_atlas_surfaces() {
  for (int i = 0; i < FontLibrary::kSlotCount; ++i) {
    if (FontAtlas* atlas = fonts_.atlas_of(FontLibrary::Choice{nullptr, i, 1.0f}))
      restore_atlas_surface(i, *atlas);
  }
}

// Leaves at once when no glyph is missing, so the copy back from the texture is paid for only when
// the text brings something new. The texture is dropped only if glyphs were really added, and a
// pointer got earlier from atlas_texture is then no longer valid.
void SdlBackend::cover(const FontLibrary::Choice& choice, std::string_view utf8) {
  if (!fonts_.lacks(choice, utf8)) return;
  // New glyphs go into the atlas's surface (given back by its texture
  // first); its texture is made again when next drawn.
  if (FontAtlas* atlas = fonts_.atlas_of(choice)) restore_atlas_surface(choice.slot, *atlas);
  if (fonts_.cover(choice, utf8)) atlas_textures_[static_cast<std::size_t>(choice.slot)].reset();
}

// The view returned is either the caller's own bytes or fitted_, which the next shortened text
// overwrites, so a result to be kept must be copied. Text with a line break comes back whole, as
// elide works on one line.
std::string_view SdlBackend::fit_text(std::string_view utf8, float max_width, float pixel_size,
                                      FontWeight weight, Elide side) {
  if (pixel_size <= 0.0f || utf8.find('\n') != std::string_view::npos) return utf8;
  const FontLibrary::Choice choice = fonts_.choose(weight, pixel_size * pixel_scale());
  if (!choice.atlas) return utf8;
  cover(choice, utf8);
  const FontAtlas& atlas = *choice.atlas;
  // The atlas is chosen for device pixels but max_width is in the units of pixel_size, so advances
  // are scaled back. With pixel_size 16 and an atlas of size 32, k is 0.5 and an advance of 20
  // counts as 10.
  const float k = pixel_size / static_cast<float>(atlas.pixel_size());
  const auto advance = [&](char32_t cp) {
    return cp == U'\r' ? 0.0f : atlas.glyph(displayed(cp)).advance * k;
  };
  // For example, six characters 20 wide in a max_width of 100 with an ellipsis of 10: 120 does not
  // fit, the room left is about 90, and four characters (80) are kept.
  const Elided kept = elide(utf8, max_width, atlas.glyph(U'\u2026').advance * k, side, advance);
  if (!kept.cut) return utf8;
  fitted_.clear();
  if (side == Elide::Start) fitted_ += kEllipsis;
  fitted_.append(utf8.substr(kept.begin, kept.end - kept.begin));
  if (side == Elide::End) fitted_ += kEllipsis;
  return fitted_;
}

// Returns true when the atlas or its texture was not there on entry. The size is taken as device
// pixels, without pixel_scale, unlike in measure_text and draw_text.
bool SdlBackend::prepare_whole_text(float pixel_size, FontWeight weight) {
  if (pixel_size <= 0.0f) return false;
  // Both "had" flags are read before the call that could change their answer; read later, they
  // would no longer tell the state on entry.
  const bool had = fonts_.has(weight, pixel_size);
  const FontLibrary::Choice choice = fonts_.choose(weight, pixel_size);
  if (!choice.atlas) return false;
  const bool had_texture = atlas_textures_[static_cast<std::size_t>(choice.slot)] != nullptr;
  atlas_texture(choice);
  return !had || !had_texture;
}

// The result has two meanings. With glyphs below zero everything is done in one call and true
// means something was missing; otherwise true means the work is finished and false means call
// again.
bool SdlBackend::prepare_text(float pixel_size, FontWeight weight, int glyphs) {
  if (glyphs < 0) return prepare_whole_text(pixel_size, weight);
  if (pixel_size <= 0.0f) return true;
  if (!fonts_.build_step(weight, pixel_size, glyphs)) return false;
  prepare_whole_text(pixel_size, weight);
  return true;
}

// Looks without building anything. It turns false again after cover drops a slot's texture, until
// that texture is remade.
bool SdlBackend::text_ready(float pixel_size, FontWeight weight) const {
  if (pixel_size <= 0.0f) return true;
  int atlas_size = 0;
  const int slot = FontLibrary::atlas_for(weight, pixel_size, atlas_size);
  return fonts_.has(weight, pixel_size) && atlas_textures_[static_cast<std::size_t>(slot)];
}

Vec2 SdlBackend::measure_text(std::string_view utf8, float pixel_size, FontWeight weight) {
  if (pixel_size <= 0.0f) return {};
  const FontLibrary::Choice choice = fonts_.choose(weight, pixel_size * pixel_scale());
  if (!choice.atlas) return {};
  cover(choice, utf8);
  const FontAtlas& atlas = *choice.atlas;
  float widest = 0.0f;
  // line_width leaves i on the '\n' and the loop's ++i steps past it. The "<=" lets an empty text,
  // or an empty last line, have its turn; it measures zero wide but still counts towards the
  // height.
  for (std::size_t i = 0; i <= utf8.size(); ++i) {
    widest = std::max(widest, line_width(atlas, utf8, i));
  }
  const float k = pixel_size / static_cast<float>(atlas.pixel_size());
  return {widest * k, static_cast<float>(line_count(utf8)) * atlas.line_height() * k};
}

// Appends one quad for each visible glyph in bytes [i, end), which must hold no '\n'. Nothing is
// cleared, so several lines can gather in the same buffers.
void SdlBackend::append_glyphs(const FontAtlas& atlas, std::string_view utf8, std::size_t i,
                               std::size_t end, float pen, float line_top, float k, SDL_Color c,
                               SDL_Color own) {
  const float inv_w = 1.0f / static_cast<float>(atlas.width());
  const float inv_h = 1.0f / static_cast<float>(atlas.height());
  while (i < end) {
    const char32_t cp = next_codepoint(utf8, i);
    if (cp == U'\r') continue;
    const Glyph& g = atlas.glyph(displayed(cp));
    // A glyph with no picture area, such as a space, adds no quad but still moves the pen below.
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
      // Colour glyphs take `own`, which callers pass as white, so that the vertex colour does not
      // tint them.
      const SDL_Color gc = g.colour ? own : c;
      vertices_.push_back(SDL_Vertex{{x0, y0}, gc, {u0, v0}});
      vertices_.push_back(SDL_Vertex{{x1, y0}, gc, {u1, v0}});
      vertices_.push_back(SDL_Vertex{{x1, y1}, gc, {u1, v1}});
      vertices_.push_back(SDL_Vertex{{x0, y1}, gc, {u0, v1}});
      // Corners run top-left, top-right, bottom-right, bottom-left, and two triangles share the
      // diagonal. For the second glyph base is 4, giving 4, 5, 6 and 4, 6, 7.
      for (int d : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + d);
    }
    pen += g.advance * k;
  }
}

// Returns true once the line is on the output. False means no picture was used, either because
// this state rules pictures out or because the text has not been asked for often enough.
bool SdlBackend::draw_cached_text(const FontLibrary::Choice& choice, SDL_Texture* atlas_texture,
                                  std::string_view line, float px_size, float pen, float line_top,
                                  SDL_Color c) {
  SDL_Renderer* r = flushed_renderer();
  if (!kept_pictures_ || space_.has_local || art_recording_ || backdrop_on_target_ ||
      !SDL_RenderTargetSupported(r))
    return false;
  const FontAtlas& atlas = *choice.atlas;
  bool colourful = false;
  for (std::size_t i = 0; i < line.size() && !colourful;)
    colourful = atlas.glyph(displayed(next_codepoint(line, i))).colour;
  // The size is keyed by its exact bits, so two sizes share a picture only if identical. Bit 24 in
  // the colour key keeps black text with colour glyphs (0x01000000) apart from plain text (0).
  // Alpha is left out, since it is applied at the copy and a fade can reuse one picture.
  std::uint32_t size_bits = 0;
  std::memcpy(&size_bits, &px_size, sizeof size_bits);
  // A text with colour glyphs is kept in its colour; any other in white.
  const TextCache::Key key{line, choice.slot, size_bits,
                           colourful ? (static_cast<std::uint32_t>(c.r) << 16) |
                                           (static_cast<std::uint32_t>(c.g) << 8) | c.b | 1u << 24
                                     : 0u};
  bool wanted = false;
  TextCache::Picture* picture = texts_.find(key, wanted);
  if (!picture && wanted)
    picture = make_text_picture(key, atlas, atlas_texture, px_size, c, pen, line_top);
  if (!picture) return false;
  UiPicture& image = picture->image;
  // pen and line_top arrive already rounded by draw_text, so these casts lose nothing.
  const SDL_Rect dst{static_cast<int>(pen) + picture->x, static_cast<int>(line_top) + picture->y,
                     image.w, image.h};
  ++draws_since_clear_;
  if (takes_pieces()) {
    // On the CPU: the picture in the text's colour, blended straight into
    // the output.
    const std::uint32_t tint = (static_cast<std::uint32_t>(c.a) << 24) |
                               (static_cast<std::uint32_t>(c.r) << 16) |
                               (static_cast<std::uint32_t>(c.g) << 8) | c.b;
    // (Held drawing was finished above, before the tint may be rewritten.)
    const std::vector<std::uint32_t>& tinted = texts_.tinted(*picture, tint, colourful);
    return blend_piece(tinted.data(), image.run_start.data(), image.run_end.data(), dst,
                       texts_.generation());
  }
  SDL_Texture* t = image.texture_for(r);
  if (!t) return false;
  // With a source factor of one, alpha modulation alone would not dim the colours, so the colour
  // modulation has to carry the alpha too.
  if (image.premultiplied) {
    // The colour times the alpha, as the picture's own colours are.
    const auto times_alpha = [a = c.a](Uint8 v) {
      // Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      return static_cast<Uint8>((static_cast<unsigned>(v) * a + 127u) / 255u);
    };
    if (colourful) {
      SDL_SetTextureColorMod(t, c.a, c.a, c.a);
    } else {
      SDL_SetTextureColorMod(t, times_alpha(c.r), times_alpha(c.g), times_alpha(c.b));
    }
  } else if (colourful) {
    // The text's colour is already in the picture, so modulation is set to neutral rather than
    // left at whatever the texture last had.
    SDL_SetTextureColorMod(t, 255, 255, 255);
  } else {
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
  }
  SDL_SetTextureAlphaMod(t, c.a);
  SDL_RenderCopy(r, t, nullptr, &dst);
  return true;
}

// Draws the glyphs into a texture of their own, stores the result in texts_ and returns the stored
// picture. The pointer leads into the cache's entries, so use it before the next find or put.
TextCache::Picture* SdlBackend::make_text_picture(const TextCache::Key& key, const FontAtlas& atlas,
                                                  SDL_Texture* atlas_texture, float px_size,
                                                  SDL_Color c, float pen, float line_top) {
  // The glyphs where draw_text puts them now (from a pen and a line top on
  // whole pixels, with the same float sums, so each lands on the pixels
  // drawing straight would give), moved by whole pixels into the picture.
  const float k = px_size / static_cast<float>(atlas.pixel_size());
  const bool colourful = key.rgba != 0;
  const SDL_Color white{255, 255, 255, 255};
  vertices_.clear();
  indices_.clear();
  // Drawn fully opaque, whatever the text's alpha, which draw_cached_text applies when copying.
  append_glyphs(atlas, key.text, 0, key.text.size(), pen, line_top, k,
                colourful ? SDL_Color{c.r, c.g, c.b, 255} : white, white);
  if (vertices_.empty()) return nullptr;
  float x0 = vertices_[0].position.x, y0 = vertices_[0].position.y, x1 = x0, y1 = y0;
  for (const SDL_Vertex& v : vertices_) {
    x0 = std::min(x0, v.position.x);
    y0 = std::min(y0, v.position.y);
    x1 = std::max(x1, v.position.x);
    y1 = std::max(y1, v.position.y);
  }
  TextCache::Picture p;
  const float left = std::floor(x0), top = std::floor(y0);
  // Whole-pixel offsets from the pen, negative when a glyph reaches left of it: pen 100 with a
  // leftmost edge at 99.5 gives left 99 and x -1.
  p.x = static_cast<int>(left - pen);
  p.y = static_cast<int>(top - line_top);
  UiPicture& image = p.image;
  // Rounded outwards so that partly covered edge pixels stay in: edges at 99.5 and 140.2 give 141
  // - 99 = 42 pixels.
  image.w = static_cast<int>(std::ceil(x1) - left);
  image.h = static_cast<int>(std::ceil(y1) - top);
  // The same limit as in TextCache::put (375,000 pixels), tested first so no texture is made for a
  // picture the cache would refuse.
  if (image.w <= 0 || image.h <= 0 || image.area() > TextCache::kPixelBudget / 4) return nullptr;
  for (SDL_Vertex& v : vertices_) {
    v.position.x -= left;
    v.position.y -= top;
  }
  SDL_Renderer* r = flushed_renderer();
  TextureHandle target(
      SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, image.w, image.h));
  if (!target) return nullptr;
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, target.get());
  // Cleared to transparent, so that only the glyphs' own coverage ends up in the picture's alpha.
  SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
  SDL_RenderClear(r);
  SDL_RenderGeometry(r, atlas_texture, vertices_.data(), static_cast<int>(vertices_.size()),
                     indices_.data(), static_cast<int>(indices_.size()));
  // Where the renderer can blend colours already multiplied by their alpha,
  // the picture is the texture just drawn, copied with that blend: nothing
  // is read back. (A software renderer has only SDL's own blends; it reads
  // its pixels, which are in memory anyway.)
  if (!needs_picture_pixels() &&
      SDL_SetTextureBlendMode(target.get(), premultiplied_blend()) == 0) {
    SDL_SetRenderTarget(r, previous);
    image.texture = std::move(target);
    image.premultiplied = true;
    texts_.put(key, std::move(p));
    bool wanted = false;
    // p has been moved into the cache, so the stored picture is looked up again.
    return texts_.find(key, wanted);
  }
  image.pixels.resize(static_cast<std::size_t>(image.w) * static_cast<std::size_t>(image.h));
  // Has to read before the target is switched back, as SDL reads from the current target. The
  // previous target is then restored whether or not the read worked.
  const bool read = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, image.pixels.data(),
                                         image.w * 4) == 0;
  SDL_SetRenderTarget(r, previous);
  if (!read) return nullptr;
  // Blended over clear pixels, each colour came out multiplied by its
  // alpha: divide it back out, so the picture blends as the glyphs would.
  for (std::uint32_t& px : image.pixels) {
    const std::uint32_t a = px >> 24;
    // Clear pixels have no colour to recover, and dividing by their alpha would be a division by
    // zero.
    if (a == 0) {
      px = 0;
      continue;
    }
    const auto un = [a](std::uint32_t v) {
      // Half of a is added to round: 100 at alpha 128 gives (25500 + 64) / 128 = 199. The cap
      // keeps a rounded-up channel from spilling into its neighbour.
      return std::min<std::uint32_t>(255, (v * 255 + a / 2) / a);
    };
    px = (a << 24) | (un((px >> 16) & 0xFF) << 16) | (un((px >> 8) & 0xFF) << 8) | un(px & 0xFF);
  }
  // Runs after the pixels have their final values; the software path passes these runs to
  // blend_piece.
  image.find_runs();
  texts_.put(key, std::move(p));
  bool wanted = false;
  return texts_.find(key, wanted);
}

void SdlBackend::draw_text(const TextRun& run) {
  const std::string_view utf8 = run.utf8;
  const float pixel_size = run.pixel_size;
  const Color color = run.color;
  const Align h = run.h;
  const VAlign v = run.v;
  const FontWeight weight = run.weight;
  const Vec2 pos = run.pos;
  if (utf8.empty() || pixel_size <= 0.0f || color.a <= 0.0f) return;
  const float px_size = pixel_size * pixel_scale();
  const FontLibrary::Choice choice = fonts_.choose(weight, px_size);
  if (!choice.atlas) return;
  // Must come before atlas_texture: cover may drop the texture, and a pointer taken earlier would
  // dangle.
  cover(choice, utf8);
  SDL_Texture* texture = atlas_texture(choice);
  if (!texture) return;
  const FontAtlas& atlas = *choice.atlas;
  const float k = px_size / static_cast<float>(atlas.pixel_size());
  const SDL_Color c{to_byte(color.r), to_byte(color.g), to_byte(color.b), to_byte(color.a)};
  const SDL_Color own{255, 255, 255, c.a};  // for glyphs with colours of their own

  const Vec2 anchor = to_pixel(pos);
  const float line_h = atlas.line_height() * k;
  const int lines = line_count(utf8);
  const float block_h = static_cast<float>(lines) * line_h;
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
    if (lines == 1 && draw_cached_text(choice, texture, utf8, px_size, pen, line_top, c)) return;
    append_glyphs(atlas, utf8, i, end, pen, line_top, k, c, own);
    // Tested after the line is appended, so a text ending in '\n' gets its last, empty line, in
    // step with line_count.
    if (end >= utf8.size()) break;
    i = end + 1;  // past the '\n'
    top += line_h;
  }
  submit_textured(texture);
}

}  // namespace engine::render
