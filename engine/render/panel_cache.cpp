/*
 * Keeps panel pictures under an entry limit and a pixel budget. A first find records the key
 * without pixels, a second asks for the picture, and put stores it; any later find or put may move
 * entries, so returned pointers are short-lived.
 */
#include "engine/render/panel_cache.h"

#include <algorithm>

namespace engine::render {

namespace {

std::int64_t area(const PanelCache::Key& k) {
  return static_cast<std::int64_t>(k.width) * k.height;
}

}  // namespace

UiPicture* PanelCache::find(const Key& key, bool& wanted) {
  wanted = false;
  ++tick_;
  for (Entry& e : entries_) {
    if (!(e.key == key)) continue;
    e.last_used = tick_;
    if (!e.picture.pixels.empty()) return &e.picture;
    // Half the budget is 3,000,000 pixels: 2000 by 1500 is still kept, anything larger is never
    // wanted.
    wanted = area(key) <= kPixelBudget / 2;
    return nullptr;
  }
  make_room(0);
  entries_.push_back(Entry{key, UiPicture{}, tick_});
  return nullptr;
}

UiPicture* PanelCache::put(const Key& key, UiPicture picture) {
  if (picture.pixels.empty()) return nullptr;
  // The preceding find made this key the newest, so older entries go first.
  make_room(area(key));
  pixels_ += area(key);
  for (Entry& e : entries_) {
    if (e.key == key) {
      e.picture = std::move(picture);
      return &e.picture;
    }
  }
  entries_.push_back(Entry{key, std::move(picture), tick_});
  return &entries_.back().picture;
}

std::size_t PanelCache::textures() const {
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [](const Entry& e) { return !e.picture.pixels.empty(); }));
}

void PanelCache::make_room(std::int64_t pixels) {
  while (!entries_.empty() &&
         (static_cast<int>(entries_.size()) >= kCapacity || pixels_ + pixels > kPixelBudget)) {
    auto oldest =
        std::min_element(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.last_used < b.last_used; });
    // Entries without pixels were never counted or handed out, so they change neither total nor
    // generation.
    if (!oldest->picture.pixels.empty()) pixels_ -= area(oldest->key), generation_.bump();
    *oldest = std::move(entries_.back());
    entries_.pop_back();
  }
}

}  // namespace engine::render
