#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/render/held_pixels.h"
#include "engine/render/sdl_handles.h"

namespace engine::render {

// Pictures of small art drawn once and copied since (RenderDevice::
// begin_cached_art): a disc with a ring costs one copy of its pixels instead
// of two fans of thin triangles. Each keeps its texture (for the renderer's
// copy) and, for blending on the CPU, its pixels with the covered run of each
// row. Least recently used pictures make room for new ones.
class ArtCache {
 public:
  static constexpr int kCapacity = 48;
  static constexpr int kMaxSize = 256;  // pixels across; larger art is drawn straight

  struct Picture {
    std::uint64_t key = 0;
    int size = 0;  // square, pixels
    TextureHandle texture;
    std::vector<std::uint32_t> pixels;
    std::vector<int> run_start, run_end;  // per row; start == end: nothing
    std::uint64_t last_used = 0;
  };

  ArtCache() { pictures_.reserve(kCapacity); }

  Picture* find(std::uint64_t key);
  // Keeps `texture` with its `pixels` (size x size, ARGB) for `key`.
  Picture& put(std::uint64_t key, int size, TextureHandle texture,
               std::vector<std::uint32_t> pixels);
  void clear() { pictures_.clear(), generation_.bump(); }
  std::size_t size() const { return pictures_.size(); }
  // Bumped whenever pixels handed out are freed (see PixelsGeneration).
  const PixelsGeneration& generation() const { return generation_; }

 private:
  std::vector<Picture> pictures_;
  std::uint64_t tick_ = 0;
  PixelsGeneration generation_;
};

}  // namespace engine::render
