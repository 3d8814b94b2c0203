#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/held_pixels.h"
#include "engine/render/ui_picture.h"

namespace engine::render {

// One-line texts drawn from a glyph atlas, kept as pictures so a label that
// shows the same text frame after frame costs one blended copy instead of
// two textured triangles per glyph. A picture holds the text in white (the
// text colour is applied when it is copied), except for a text with colour
// glyphs (emoji), which is kept per colour. A text becomes a picture the
// fifth time it is asked for alike, so one that changes every few frames (a
// counter; the score, which every physics step changes: in five frames of
// six, or one in two or three in slow motion) is drawn straight and costs
// no picture, while a label that stays is kept from its fifth frame. Least
// recently used pictures make room.
class TextCache {
 public:
  static constexpr int kCapacity = 96;
  // About 6 MB of pictures (the software output's tinted copies as much again).
  static constexpr std::int64_t kPixelBudget = 1'500'000;
  // Asks after the first before the one that makes the picture.
  static constexpr int kAskedBeforeKept = 4;

  struct Key {
    std::string_view text;
    int slot = 0;                 // the atlas (weight and size)
    std::uint32_t size_bits = 0;  // the pixel size drawn at, as float bits
    std::uint32_t rgba = 0;       // the colour, only for texts with colour glyphs
  };
  struct Picture {
    UiPicture image;   // white, or the text's own colours with colour glyphs
    int x = 0, y = 0;  // top-left from the pen and the line's top, whole pixels
    // The image in the colour it was last drawn in (software output only).
    std::vector<std::uint32_t> tinted;
    std::uint32_t tint = 0;  // ARGB of that colour; 0: none yet
  };

  TextCache() { entries_.reserve(kCapacity); }

  // The picture kept for `key`, or null. `wanted` is set when the caller is
  // to make one now (with put) because the key was asked for before.
  Picture* find(const Key& key, bool& wanted);
  void put(const Key& key, Picture picture);
  void clear() { entries_.clear(), pixels_ = 0, generation_.bump(); }
  std::size_t pictures() const;
  // Bumped whenever pixels handed out are freed or rewritten (see
  // PixelsGeneration).
  const PixelsGeneration& generation() const { return generation_; }
  // The picture in `tint` (ARGB; the colour glyphs of a `colourful` one
  // keep their own colours, only its alpha applies), made now if it was
  // last tinted otherwise: that rewrites the pixels, so held drawing must
  // be finished before a call that `needs_tint`.
  static bool needs_tint(const Picture& picture, std::uint32_t tint);
  const std::vector<std::uint32_t>& tinted(Picture& picture, std::uint32_t tint, bool colourful);

 private:
  struct Entry {
    std::uint64_t hash = 0;
    std::string text;
    int slot = 0;
    std::uint32_t size_bits = 0, rgba = 0;
    Picture picture;  // no pixels: not kept yet
    int asked = 0;    // asks since the first, while not kept
    std::uint64_t last_used = 0;
  };
  static std::uint64_t hash_of(const Key& key);
  Entry* lookup(const Key& key, std::uint64_t hash);
  void make_room(std::int64_t pixels);

  std::vector<Entry> entries_;
  std::uint64_t tick_ = 0;
  std::int64_t pixels_ = 0;
  PixelsGeneration generation_;
};

}  // namespace engine::render
