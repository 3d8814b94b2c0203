#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/render/font_atlas.h"
#include "engine/render/render_types.h"
#include "engine/render/sdl_handles.h"

namespace engine::render {

// The fonts of each weight, in the order a glyph is looked for: the first is
// the face text is set in, the others fill in what it lacks.
struct FontChain {
  std::vector<std::filesystem::path> regular, bold;
  // The face (an index into both lists) pictographs are taken from before
  // any other, so an emoji draws in colour even where the first font has a
  // plain outline of it; -1 for none.
  int emoji_face = -1;
  // DejaVu Sans, then the installed fallbacks (font_locator.h).
  static FontChain installed();
};

// The game's two weights (DejaVu Sans regular and bold) at a few fixed pixel
// sizes. Text at any size is drawn from the nearest atlas at or above it,
// scaled down, so a size that animates never rasterises anything new for the
// glyphs it already has. Atlases are built the first time a size is asked for
// and kept; a code point a text brings that its atlas lacks is added once
// (`cover`), from the first font of the chain that has it.
class FontLibrary {
 public:
  static constexpr std::array<int, 8> kSizes = {12, 16, 22, 30, 42, 60, 84, 120};
  static constexpr int kSlotCount = static_cast<int>(kSizes.size()) * 2;

  struct Choice {
    const FontAtlas* atlas = nullptr;  // null when no font could be loaded
    int slot = -1;                     // stable id of the atlas, for texture caches
    float scale = 1.0f;                // requested size / atlas size
  };

  FontLibrary();  // the installed chain, looked for on first use
  explicit FontLibrary(FontChain chain);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  Choice choose(FontWeight weight, float pixel_size);
  // The slot of the atlas text of this size is drawn from, and that atlas's
  // own pixel size.
  static int atlas_for(FontWeight weight, float pixel_size, int& atlas_size);
  // Whether the atlas `choose` would give for this size is already built.
  bool has(FontWeight weight, float pixel_size) const;
  // Builds part of that atlas: up to `glyphs` more of its first set, and
  // the atlas itself once they are all done (true then, or when it was
  // built already or cannot be). `choose` finishes a build left halfway.
  bool build_step(FontWeight weight, float pixel_size, int glyphs);
  // Adds to the chosen atlas every code point of `utf8` it lacks, from the
  // chain (a code point no font has is remembered as missing and draws as the
  // box). True when the atlas changed, so its texture must be made again.
  bool cover(const Choice& choice, std::string_view utf8);
  // Whether `utf8` has a code point the chosen atlas has not looked for yet
  // (so `cover` would change it).
  bool lacks(const Choice& choice, std::string_view utf8) const;
  // The chosen atlas, to let its surface go once a texture holds it.
  FontAtlas* atlas_of(const Choice& choice) {
    return choice.slot < 0 ? nullptr : slots_[static_cast<std::size_t>(choice.slot)].atlas.get();
  }
  // The font file the chain's face number `face` of this weight came from.
  std::filesystem::path face_file(FontWeight weight, int face);

 private:
  struct Slot {
    FontHandle font;
    std::vector<FontHandle> fallbacks;  // opened the first time a glyph is looked for
    bool fallbacks_opened = false;
    std::unique_ptr<FontAtlas> atlas;
    std::unique_ptr<FontAtlas::Builder> building;  // a build spread over frames
    bool failed = false;
  };
  Slot& slot(int index) { return slots_[static_cast<std::size_t>(index)]; }
  bool ensure_ttf();
  // Opens the slot's first font; false (the slot failed) when it cannot be.
  bool open_slot(int index, FontWeight weight, int atlas_size);
  const std::vector<std::filesystem::path>& files(FontWeight weight);
  void open_fallbacks(int index);

  FontChain chain_;
  bool chain_known_ = false;
  std::array<Slot, kSlotCount> slots_;
  bool ttf_ready_ = false;
  bool ttf_failed_ = false;
  bool reported_missing_font_ = false;
};

}  // namespace engine::render
