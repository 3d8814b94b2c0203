#pragma once

#include <array>
#include <memory>

#include "engine/render/font_atlas.h"
#include "engine/render/render_types.h"
#include "engine/render/sdl_handles.h"

namespace engine::render {

// The game's two faces (DejaVu Sans regular and bold) at a few fixed pixel
// sizes. Text at any size is drawn from the nearest atlas at or above it,
// scaled down, so a size that animates never rasterises anything new. Atlases
// are built the first time a size is asked for and kept.
class FontLibrary {
 public:
  static constexpr std::array<int, 8> kSizes = {12, 16, 22, 30, 42, 60, 84, 120};
  static constexpr int kSlotCount = static_cast<int>(kSizes.size()) * 2;

  struct Choice {
    const FontAtlas* atlas = nullptr;  // null when no font could be loaded
    int slot = -1;                     // stable id of the atlas, for texture caches
    float scale = 1.0f;                // requested size / atlas size
  };

  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  Choice choose(FontWeight weight, float pixel_size);
  // Whether the atlas `choose` would give for this size is already built.
  bool has(FontWeight weight, float pixel_size) const;

 private:
  struct Slot {
    FontHandle font;
    std::unique_ptr<FontAtlas> atlas;
    bool failed = false;
  };
  Slot& slot(int index) { return slots_[static_cast<std::size_t>(index)]; }
  static int slot_of(FontWeight weight, float pixel_size, int& atlas_size);
  bool ensure_ttf();

  std::array<Slot, kSlotCount> slots_;
  bool ttf_ready_ = false;
  bool ttf_failed_ = false;
  bool reported_missing_font_ = false;
};

}  // namespace engine::render
