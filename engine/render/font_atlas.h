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
};

// Every glyph the game can show, rasterised once for one face at one pixel
// size into a single white-on-transparent surface (the text colour comes from
// vertex colours). Code points outside the set map to a fallback box, so any
// name, emoji included, can be drawn without a miss at run time.
class FontAtlas {
 public:
  // Null when the font gives no glyph at all (a broken file).
  static std::unique_ptr<FontAtlas> build(TTF_Font* font, int pixel_size);

  int pixel_size() const { return pixel_size_; }
  float ascent() const { return ascent_; }
  float line_height() const { return line_height_; }
  SDL_Surface* surface() const { return surface_.get(); }

  // Never fails: unknown code points give the fallback glyph.
  const Glyph& glyph(char32_t cp) const;
  bool has_glyph(char32_t cp) const;
  std::size_t glyph_count() const { return glyphs_.size(); }

  // The code points beyond Latin-1 that the atlas carries.
  static std::span<const char32_t> symbols();

 private:
  FontAtlas() = default;
  int index_of(char32_t cp) const;

  int pixel_size_ = 0;
  float ascent_ = 0.0f;
  float line_height_ = 0.0f;
  std::array<std::int16_t, 256> latin_{};
  std::vector<std::pair<char32_t, int>> symbol_index_;  // sorted by code point
  std::vector<Glyph> glyphs_;
  int fallback_ = 0;
  SurfaceHandle surface_;
};

}  // namespace engine::render
