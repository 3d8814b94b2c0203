#include "engine/render/text_cache.h"

#include <algorithm>

namespace engine::render {

namespace {

std::int64_t area(const TextCache::Picture& p) {
  return p.image.area();
}

}  // namespace

std::uint64_t TextCache::hash_of(const Key& key) {
  std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (char c : key.text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  h ^= (static_cast<std::uint64_t>(key.size_bits) << 32) | static_cast<std::uint32_t>(key.slot);
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ key.rgba;
}

TextCache::Entry* TextCache::lookup(const Key& key, std::uint64_t hash) {
  for (Entry& e : entries_) {
    if (e.hash == hash && e.slot == key.slot && e.size_bits == key.size_bits &&
        e.rgba == key.rgba && e.text == key.text)
      return &e;
  }
  return nullptr;
}

TextCache::Picture* TextCache::find(const Key& key, bool& wanted) {
  wanted = false;
  ++tick_;
  const std::uint64_t hash = hash_of(key);
  if (Entry* e = lookup(key, hash)) {
    e->last_used = tick_;
    if (!e->picture.image.pixels.empty()) return &e->picture;
    wanted = ++e->asked >= kAskedBeforeKept;
    return nullptr;
  }
  make_room(0);
  Entry& e = entries_.emplace_back();
  e.hash = hash;
  e.text.assign(key.text);
  e.slot = key.slot;
  e.size_bits = key.size_bits;
  e.rgba = key.rgba;
  e.last_used = tick_;
  return nullptr;
}

void TextCache::put(const Key& key, Picture picture) {
  if (picture.image.pixels.empty() || area(picture) > kPixelBudget / 4) return;
  const std::uint64_t hash = hash_of(key);
  make_room(area(picture));
  Entry* e = lookup(key, hash);
  if (!e) {
    e = &entries_.emplace_back();
    e->hash = hash;
    e->text.assign(key.text);
    e->slot = key.slot;
    e->size_bits = key.size_bits;
    e->rgba = key.rgba;
  }
  if (!e->picture.image.pixels.empty()) pixels_ -= area(e->picture);
  e->picture = std::move(picture);
  e->last_used = tick_;
  pixels_ += area(e->picture);
}

std::size_t TextCache::pictures() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(),
                    [](const Entry& e) { return !e.picture.image.pixels.empty(); }));
}

void TextCache::make_room(std::int64_t pixels) {
  while (!entries_.empty() &&
         (static_cast<int>(entries_.size()) >= kCapacity || pixels_ + pixels > kPixelBudget)) {
    auto oldest =
        std::min_element(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.last_used < b.last_used; });
    if (!oldest->picture.image.pixels.empty()) pixels_ -= area(oldest->picture);
    *oldest = std::move(entries_.back());
    entries_.pop_back();
  }
}

}  // namespace engine::render
