#include "engine/render/panel_cache.h"

#include <algorithm>

namespace engine::render {

namespace {

std::int64_t area(const PanelCache::Key& k) {
  return static_cast<std::int64_t>(k.width) * k.height;
}

}  // namespace

SDL_Texture* PanelCache::find(const Key& key, bool& wanted) {
  wanted = false;
  ++tick_;
  for (Entry& e : entries_) {
    if (!(e.key == key)) continue;
    e.last_used = tick_;
    if (e.texture) return e.texture.get();
    wanted = area(key) <= kPixelBudget / 2;
    return nullptr;
  }
  make_room(0);
  entries_.push_back(Entry{key, nullptr, tick_});
  return nullptr;
}

void PanelCache::put(const Key& key, TextureHandle texture) {
  if (!texture) return;
  make_room(area(key));
  for (Entry& e : entries_) {
    if (e.key == key) {
      e.texture = std::move(texture);
      pixels_ += area(key);
      return;
    }
  }
  entries_.push_back(Entry{key, std::move(texture), tick_});
  pixels_ += area(key);
}

std::size_t PanelCache::textures() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !!e.texture; }));
}

void PanelCache::make_room(std::int64_t pixels) {
  while (!entries_.empty() &&
         (static_cast<int>(entries_.size()) >= kCapacity || pixels_ + pixels > kPixelBudget)) {
    auto oldest =
        std::min_element(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.last_used < b.last_used; });
    if (oldest->texture) pixels_ -= area(oldest->key);
    *oldest = std::move(entries_.back());
    entries_.pop_back();
  }
}

}  // namespace engine::render
