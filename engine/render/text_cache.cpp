/*
 * Keeps drawn texts as pictures under a limit on both entries and pixels. find records each ask
 * and says when a text has earned a picture; the caller then makes one and hands it over with put.
 * Both call make_room, which drops the least recently used entries and can move others, so a
 * Picture pointer lasts only until the next find or put. pixels_ follows the total area of the
 * pictures held.
 */
#include "engine/render/text_cache.h"

#include <algorithm>

namespace engine::render {

namespace {

std::int64_t area(const TextCache::Picture& p) {
  return p.image.area();
}

}  // namespace

// The cast to unsigned char keeps bytes above 0x7F from being sign-extended into the upper bits.
std::uint64_t TextCache::hash_of(const Key& key) {
  std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (char c : key.text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  h ^= (static_cast<std::uint64_t>(key.size_bits) << 32) | static_cast<std::uint32_t>(key.slot);
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ key.rgba;
}

TextCache::Entry* TextCache::lookup(const Key& key, std::uint64_t hash) {
  for (Entry& e : entries_) {
    // The hash only rejects quickly; every field is still compared, so two keys with equal hashes
    // cannot share a picture.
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
    if (e->picture.image.made()) return &e->picture;
    // The first ask makes the entry with asked at 0, and the next four raise it to 4. If no
    // picture is put, each later ask sets wanted again.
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
  if (!picture.image.made() || area(picture) > kPixelBudget / 4) return;
  const std::uint64_t hash = hash_of(key);
  // Done before lookup, because eviction moves entries and would leave e pointing at the wrong
  // one.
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
  if (e->picture.image.made()) pixels_ -= area(e->picture), generation_.bump();
  e->picture = std::move(picture);
  e->last_used = tick_;
  pixels_ += area(e->picture);
}

bool TextCache::needs_tint(const Picture& picture, std::uint32_t tint) {
  // The size test also catches a picture never tinted, whose tint of 0 could otherwise match a
  // request for 0.
  return picture.tint != tint || picture.tinted.size() != picture.image.pixels.size();
}

const std::vector<std::uint32_t>& TextCache::tinted(Picture& picture, std::uint32_t tint,
                                                    bool colourful) {
  if (!needs_tint(picture, tint)) return picture.tinted;
  // Applied as the renderer's colour and alpha modulation would apply it.
  const std::vector<std::uint32_t>& image = picture.image.pixels;
  picture.tinted.resize(image.size());
  const std::uint32_t ma = tint >> 24;
  const std::uint32_t mr = colourful ? 255 : (tint >> 16) & 0xFF;
  const std::uint32_t mg = colourful ? 255 : (tint >> 8) & 0xFF;
  const std::uint32_t mb = colourful ? 255 : tint & 0xFF;
  for (std::size_t i = 0; i < image.size(); ++i) {
    const std::uint32_t px = image[i];
    // Alphas multiply, rounding down: 200 under a tint alpha of 128 gives 100. Colours are not
    // multiplied by alpha here.
    const std::uint32_t a = (px >> 24) * ma / 255;
    picture.tinted[i] = a == 0
                            ? 0u
                            : (a << 24) | (((px >> 16) & 0xFF) * mr / 255) << 16 |
                                  (((px >> 8) & 0xFF) * mg / 255) << 8 | ((px & 0xFF) * mb / 255);
  }
  picture.tint = tint;
  generation_.bump();
  return picture.tinted;
}

// Entries still waiting for a picture are not counted.
std::size_t TextCache::pictures() const {
  return static_cast<std::size_t>(std::count_if(
      entries_.begin(), entries_.end(), [](const Entry& e) { return e.picture.image.made(); }));
}

// Evicts until one more entry and `pixels` more pixels fit: holding 1,400,000 and asked for
// 200,000, it goes on until at most 1,300,000 remain.
void TextCache::make_room(std::int64_t pixels) {
  while (!entries_.empty() &&
         (static_cast<int>(entries_.size()) >= kCapacity || pixels_ + pixels > kPixelBudget)) {
    auto oldest =
        std::min_element(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.last_used < b.last_used; });
    // The last entry then fills the gap, which is cheaper than shifting the rest; order in
    // entries_ carries no meaning, as age is in last_used.
    if (oldest->picture.image.made()) pixels_ -= area(oldest->picture), generation_.bump();
    *oldest = std::move(entries_.back());
    entries_.pop_back();
  }
}

}  // namespace engine::render
