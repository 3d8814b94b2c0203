/*
 * Keeps pictures in one vector, found by a linear scan and stamped with a rising tick, so the
 * smallest stamp marks the one to give up when room is needed. Adding appends without looking for
 * the key, so a lookup should miss first. Both hand out places inside the vector, which a later
 * put or clear can leave stale.
 */
#include "engine/render/art_cache.h"

#include <algorithm>

namespace engine::render {

ArtCache::Picture* ArtCache::find(std::uint64_t key) {
  ++tick_;
  for (Picture& p : pictures_) {
    if (p.key != key) continue;
    p.last_used = tick_;
    return &p;
  }
  return nullptr;
}

ArtCache::Picture& ArtCache::put(std::uint64_t key, int size, TextureHandle texture,
                                 std::vector<std::uint32_t> pixels) {
  if (pictures_.size() >= kCapacity) {
    auto oldest = std::min_element(
        pictures_.begin(), pictures_.end(),
        [](const Picture& a, const Picture& b) { return a.last_used < b.last_used; });
    *oldest = std::move(pictures_.back());
    pictures_.pop_back();
    generation_.bump();
  }
  Picture p;
  p.key = key;
  p.size = size;
  p.texture = std::move(texture);
  p.pixels = std::move(pixels);
  p.run_start.assign(static_cast<std::size_t>(size), 0);
  p.run_end.assign(static_cast<std::size_t>(size), 0);
  // Without pixels (a texture alone) the runs stay empty: only a blend on
  // the CPU reads them.
  for (int y = 0; y < size && !p.pixels.empty(); ++y) {
    const std::uint32_t* row = p.pixels.data() + static_cast<std::ptrdiff_t>(y) * size;
    // These start values make a wholly clear row fail the test below and keep 0, 0. Pixels 2 to 5
    // covered give the run 2 to 6; clear gaps between them count as inside.
    int first = size, last = -1;
    for (int x = 0; x < size; ++x) {
      if ((row[x] >> 24) == 0) continue;
      first = std::min(first, x);
      last = x;
    }
    if (last >= first) {
      p.run_start[static_cast<std::size_t>(y)] = first;
      p.run_end[static_cast<std::size_t>(y)] = last + 1;
    }
  }
  p.last_used = ++tick_;
  pictures_.push_back(std::move(p));
  return pictures_.back();
}

}  // namespace engine::render
