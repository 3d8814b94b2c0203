#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/render/held_pixels.h"
#include "engine/render/ui_picture.h"

namespace engine::render {

// Interface panels and buttons (rounded rectangles in whole pixels) kept as
// textures, so a translucent control costs one blended copy instead of a
// dozen blended triangles. A shape becomes a texture the second time it is
// asked for: one that changes every frame (a fade) is drawn straight and
// costs no texture at all. Least recently used entries make room.
class PanelCache {
 public:
  static constexpr int kCapacity = 64;
  static constexpr std::int64_t kPixelBudget = 6'000'000;  // about 24 MB

  struct Key {
    int width = 0;
    int height = 0;
    int radius = 0;
    std::uint32_t rgba = 0;
    bool operator==(const Key&) const = default;
  };

  PanelCache() { entries_.reserve(kCapacity); }

  // The picture kept for `key`, or null. `wanted` is set when the caller is
  // to make one now (with put) because the key was asked for before.
  // A key not seen yet may make room: pictures handed out may go.
  UiPicture* find(const Key& key, bool& wanted);
  // Keeps `picture` for `key` (after find set `wanted`); null if it is empty.
  UiPicture* put(const Key& key, UiPicture picture);
  void clear() { entries_.clear(), pixels_ = 0, generation_.bump(); }
  std::size_t textures() const;
  // Bumped whenever pixels handed out are freed (see PixelsGeneration).
  const PixelsGeneration& generation() const { return generation_; }

 private:
  struct Entry {
    Key key;
    UiPicture picture;  // no pixels: asked for once, not kept yet
    std::uint64_t last_used = 0;
  };
  void make_room(std::int64_t pixels);

  std::vector<Entry> entries_;
  std::uint64_t tick_ = 0;
  std::int64_t pixels_ = 0;
  PixelsGeneration generation_;
};

}  // namespace engine::render
