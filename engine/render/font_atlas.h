#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/render/sdl_handles.h"

namespace engine::render {

// Where one glyph sits in the atlas and how to place it. Offsets are from the
// pen position on the line's top edge, in the atlas's own pixels.
struct Glyph {
  SDL_Rect source{0, 0, 0, 0};  // empty for blanks such as the space
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float advance = 0.0f;
  std::uint8_t face = 0;  // which font of the chain drew it (0: the first)
  bool colour = false;    // carries its own colours (an emoji), not tinted by the text colour
};

// The glyphs the game can show for one weight at one pixel size, rasterised
// into a single surface: white on transparent (the text colour comes from
// vertex colours), colour emoji as they are. The Latin-1 set and the game's
// symbols are there from the start; any other code point a text uses is
// added once, from the first font of the chain that has it (`add`). Code
// points no font has map to a fallback box, so any name draws.
class FontAtlas {
 public:
  // Null when the font gives no glyph at all (a broken file).
  static std::unique_ptr<FontAtlas> build(TTF_Font* font, int pixel_size);

  // The same build a few glyphs at a time, so a large atlas can be spread
  // over several frames: `step` rasterises up to `count` more glyphs of the
  // first set (true once all are), `finish` does what is left and packs
  // them (null as build gives null). `font` must outlive the builder.
  class Builder {
   public:
    Builder(TTF_Font* font, int pixel_size);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    bool step(int count);
    std::unique_ptr<FontAtlas> finish();

   private:
    friend class FontAtlas;
    struct Pending;
    TTF_Font* font_;
    int pixel_size_;
    std::unique_ptr<Pending> pending_;
  };

  int pixel_size() const { return pixel_size_; }
  float ascent() const { return ascent_; }
  float line_height() const { return line_height_; }
  // The pixels; null while a texture holds them instead (release_surface).
  SDL_Surface* surface() const { return surface_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // Once a texture holds the pixels, the surface can be let go of, so one
  // copy is kept; it must be given back (restore_surface, the same size)
  // before any glyph is added.
  SurfaceHandle release_surface() { return std::move(surface_); }
  void restore_surface(SurfaceHandle s) { surface_ = std::move(s); }

  // Never fails: unknown code points give the fallback glyph.
  const Glyph& glyph(char32_t cp) const;
  bool has_glyph(char32_t cp) const;
  // Whether `cp` was looked for in every font of the chain and not found.
  bool is_missing(char32_t cp) const;
  std::size_t glyph_count() const { return glyphs_.size(); }

  // Rasterises `cp` from `font`, the chain's font number `face`, and packs it
  // in, the surface growing as needed. Its baseline is put on this atlas's
  // baseline; a face whose glyphs are far taller than this atlas's line (a
  // bitmap emoji font) is scaled down to it. False when the glyph could not
  // be made or the surface cannot grow further.
  bool add(TTF_Font* font, std::uint8_t face, char32_t cp);
  // A glyph that draws nothing and takes no room (joiners, variation selectors).
  void add_blank(char32_t cp);
  void mark_missing(char32_t cp);

  // The code points beyond Latin-1 that the atlas carries from the start.
  static std::span<const char32_t> symbols();
  // How many glyphs the first set holds (what a Builder rasterises).
  static int first_set_size();

 private:
  FontAtlas() = default;
  static std::unique_ptr<FontAtlas> pack(TTF_Font* font, int pixel_size, Builder::Pending& pending);
  int index_of(char32_t cp) const;
  void insert(char32_t cp, const Glyph& g);
  // A free rectangle of w x h in the surface, growing it if needed.
  bool reserve(int w, int h, SDL_Rect& out);

  int pixel_size_ = 0;
  float ascent_ = 0.0f;
  float line_height_ = 0.0f;
  std::array<std::int16_t, 256> latin_{};
  std::vector<std::pair<char32_t, int>> symbol_index_;  // sorted by code point
  std::vector<char32_t> missing_;                       // sorted
  std::vector<Glyph> glyphs_;
  int fallback_ = 0;
  int pen_x_ = 0, pen_y_ = 0, shelf_ = 0;  // where the next glyph is packed
  int width_ = 0, height_ = 0;             // of the surface, kept while it is let go
  SurfaceHandle surface_;
};

}  // namespace engine::render
