#include "engine/render/glow_cache.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::render {

GlowCache::GlowCache() {
  // `make_room` brings the count below kCapacity before each insertion, so the vector does not
  // reallocate.
  entries_.reserve(kCapacity);
}

float GlowCache::falloff(float d2) {
  // A bell that reaches exactly zero at the rim, so no edge shows at any size.
  static const float floor = std::exp(-4.0f);
  // `d2` is the squared distance over the squared radius: 0 gives 1, 0.25 (halfway out) gives
  // about 0.356, and 1 or more gives 0.
  return d2 >= 1.0f ? 0.0f : (std::exp(-4.0f * d2) - floor) / (1.0f - floor);
}

int GlowCache::bucket(int diameter) {
  if (diameter <= 32) return std::max(diameter, 1);
  // 3 % steps: a glow drawn a pixel or two off its size looks the same.
  const double k = std::round(std::log(diameter / 32.0) / std::log(1.03));
  // For 100, k rounds from 38.5 to 39 and the result is 101. It may be above or below the request,
  // which is why `get` reports `actual`.
  return static_cast<int>(std::lround(32.0 * std::pow(1.03, k)));
}

void GlowCache::alpha_table(int alpha, AlphaTable& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Entry i stands for a squared distance of i / 1024, which spares `row` an exponential per
    // pixel. With alpha 200, entry 256 comes to 71.2 and is stored as 71 in the top byte.
    const float a = falloff(static_cast<float>(i) / 1024.0f) * static_cast<float>(alpha);
    const auto byte = static_cast<std::uint32_t>(a + 0.5f);
    out[i] = byte < kFaintestAlpha ? 0u : byte << 24;
  }
}

void GlowCache::row(const AlphaTable& table, std::uint32_t rgb, int d, int y, int x0, int x1,
                    std::uint32_t* out) {
  // Exact halves and small whole numbers: a pixel and its mirror image get
  // the same distance, so rows made here match the mirrored quadrant.
  const float half = 0.5f * static_cast<float>(d);
  const float dy = (static_cast<float>(y) + 0.5f - half) / half;
  for (int x = x0; x < x1; ++x) {
    const float dx = (static_cast<float>(x) + 0.5f - half) / half;
    // Corners lie beyond the rim; the clamp keeps the index at 1024 or below. For d = 4 the corner
    // pixel has 0.75² + 0.75² = 1.125, cut to 1.
    const float d2 = std::min(dx * dx + dy * dy, 1.0f);
    *out++ = table[static_cast<std::size_t>(d2 * 1024.0f + 0.5f)] | rgb;
  }
}

void GlowCache::visible_columns(const AlphaTable& table, int d, int y, int& first, int& last) {
  first = 0;
  last = 0;
  // `top` ends one past the last entry that is not zero. When there is none, the empty range 0 to
  // 0 stands.
  std::size_t top = table.size();
  while (top > 0 && table[top - 1] == 0) --top;
  if (top == 0) return;
  // Index i is read for squared distances below (i + 0.5) / 1024.
  const float half = 0.5f * static_cast<float>(d);
  const float dy = (static_cast<float>(y) + 0.5f - half) / half;
  // What is left of the visible squared distance once this row's vertical share is taken off; at
  // zero or less the whole row is invisible.
  const float room = (static_cast<float>(top) - 0.5f) / 1024.0f - dy * dy;
  if (room <= 0.0f) return;
  // A pixel's slack each side for the rounding of the distances.
  const float reach = std::sqrt(room) * half + 1.0f;
  first = std::max(0, static_cast<int>(std::floor(half - reach)));
  last = std::min(d, static_cast<int>(std::ceil(half + reach)));
}

bool GlowCache::holds(int diameter, SDL_Color color) const {
  const int d = bucket(diameter);
  const std::uint32_t rgba = (static_cast<std::uint32_t>(color.r) << 24) |
                             (static_cast<std::uint32_t>(color.g) << 16) |
                             (static_cast<std::uint32_t>(color.b) << 8) | color.a;
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.diameter == d && e.rgba == rgba; });
}

void GlowCache::clear() {
  entries_.clear();
  pixels_ = 0;
  once_ = {};
  once_rows_ = {};
  seen_ = {};
  generation_.bump();
}

void GlowCache::drop_large() {
  std::erase_if(entries_, [this](const Entry& e) {
    if (e.diameter <= kMaxPixelsDiameter) return false;
    // std::erase_if calls the predicate once per entry, so each size is taken off the total
    // exactly once.
    pixels_ -= static_cast<std::int64_t>(e.diameter) * e.diameter;
    return true;
  });
  // Only large glows went, whose pixels are never handed out; the others
  // moved with their pixels.

  scratch_ = {};
}

bool GlowCache::make_room(std::int64_t pixels) {
  if (pixels > static_cast<std::int64_t>(kMaxPixelsDiameter) * kMaxPixelsDiameter) {
    // A large one: the least recently used large one goes first.
    const auto large = [](const Entry& e) { return e.diameter > kMaxPixelsDiameter; };
    while (std::count_if(entries_.begin(), entries_.end(), large) >= kMaxLarge) {
      auto oldest = entries_.end();
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (large(*it) && (oldest == entries_.end() || it->last_used < oldest->last_used))
          oldest = it;
      }
      pixels_ -= static_cast<std::int64_t>(oldest->diameter) * oldest->diameter;
      *oldest = std::move(entries_.back());
      entries_.pop_back();
    }
  }

  while (!entries_.empty() &&
         (static_cast<int>(entries_.size()) >= kCapacity || pixels_ + pixels > kPixelBudget)) {
    auto oldest =
        std::min_element(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.last_used < b.last_used; });
    pixels_ -= static_cast<std::int64_t>(oldest->diameter) * oldest->diameter;
    if (!oldest->pixels.empty()) generation_.bump();
    *oldest = std::move(entries_.back());
    entries_.pop_back();
  }
  return pixels_ + pixels <= kPixelBudget;
}

namespace {

TextureHandle make_texture(SDL_Renderer* renderer, const std::uint32_t* pixels, int d) {
  TextureHandle texture(
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, d, d));
  if (!texture) return texture;
  SDL_UpdateTexture(texture.get(), nullptr, pixels, d * 4);
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
  return texture;
}

}  // namespace

void GlowCache::fill(int d, SDL_Color color, std::vector<std::uint32_t>& out,
                     std::vector<int>* row_start) {
  out.resize(static_cast<std::size_t>(d) * static_cast<std::size_t>(d));
  AlphaTable alpha_of{};
  alpha_table(color.a, alpha_of);
  const Uint32 rgb =
      (static_cast<Uint32>(color.r) << 16) | (static_cast<Uint32>(color.g) << 8) | color.b;
  // One quadrant computed and mirrored: a glow is symmetric both ways.
  for (int y = 0; y < (d + 1) / 2; ++y) {
    Uint32* top = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d);
    row(alpha_of, rgb, d, y, 0, (d + 1) / 2, top);
    for (int x = 0; x < (d + 1) / 2; ++x) top[d - 1 - x] = top[x];
    std::copy(top, top + d,
              out.data() + static_cast<std::size_t>(d - 1 - y) * static_cast<std::size_t>(d));
  }
  if (row_start) rows_of(out, d, *row_start);
}

void GlowCache::rows_of(const std::vector<std::uint32_t>& pixels, int d,
                        std::vector<int>& row_start) {
  row_start.assign(static_cast<std::size_t>(d), (d + 1) / 2);
  for (int y = 0; y < d; ++y) {
    const std::uint32_t* p =
        pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d);
    for (int x = 0; x < (d + 1) / 2; ++x) {
      if (p[x] >> 24) {
        row_start[static_cast<std::size_t>(y)] = x;
        break;
      }
    }
  }
}

bool GlowCache::seen(int d, std::uint32_t rgba) {
  for (const Seen& s : seen_)
    if (s.diameter == d && s.rgba == rgba) return true;
  seen_[seen_next_] = {d, rgba};
  seen_next_ = (seen_next_ + 1) % seen_.size();
  return false;
}

SDL_Texture* GlowCache::get(SDL_Renderer* renderer, int diameter, SDL_Color color, int& actual,
                            const std::uint32_t** pixels_out, const int** row_start,
                            bool texture_wanted) {
  const int d = bucket(diameter);
  actual = d;
  if (pixels_out) *pixels_out = nullptr;
  if (row_start) *row_start = nullptr;
  if (d > kMaxDiameter) return nullptr;
  const std::uint32_t rgba = (static_cast<std::uint32_t>(color.r) << 24) |
                             (static_cast<std::uint32_t>(color.g) << 16) |
                             (static_cast<std::uint32_t>(color.b) << 8) | color.a;
  ++tick_;
  for (Entry& e : entries_) {
    if (e.diameter == d && e.rgba == rgba) {
      e.last_used = tick_;
      if (pixels_out && !e.pixels.empty()) *pixels_out = e.pixels.data();
      if (row_start && !e.pixels.empty()) *row_start = e.row_start.data();
      // Kept for the CPU alone so far: its texture is made the first time
      // it is wanted.
      if (texture_wanted && !e.texture) e.texture = make_texture(renderer, e.pixels.data(), d);
      return e.texture.get();
    }
  }
  const std::int64_t pixels = static_cast<std::int64_t>(d) * d;
  const bool keeps_pixels = d <= kMaxPixelsDiameter && pixels_out;
  // Blended on the CPU, a glow is kept the second time it is asked for:
  // one asked for once (each step of a fade, each size of a zoom) is made
  // into a buffer of its own, valid until the next glow that is not kept,
  // and costs no entry's memory.
  if (keeps_pixels && !texture_wanted && !seen(d, rgba)) {
    // The one handed out before is rewritten: held drawing that points at
    // it was finished by the caller (a glow not held finishes it first).
    if (!once_.empty()) generation_.bump();
    fill(d, color, once_, &once_rows_);
    *pixels_out = once_.data();
    if (row_start) *row_start = once_rows_.data();
    return nullptr;
  }
  if (!make_room(pixels)) return nullptr;
  fill(d, color, scratch_, nullptr);
  // A glow whose pixels are kept and handed out needs its texture only if
  // the caller wants it.
  TextureHandle texture;
  if (texture_wanted || !keeps_pixels) {
    texture = make_texture(renderer, scratch_.data(), d);
    if (!texture) return nullptr;
  }
  entries_.push_back(Entry{d, rgba, std::move(texture), {}, {}, tick_});
  pixels_ += pixels;
  Entry& e = entries_.back();
  if (d > kMaxPixelsDiameter) {
    // Only the texture keeps a large glow's pixels.
    scratch_ = {};
  } else {
    e.pixels.assign(scratch_.begin(), scratch_.end());
    rows_of(e.pixels, d, e.row_start);
    if (pixels_out) *pixels_out = e.pixels.data();
    if (row_start) *row_start = e.row_start.data();
  }
  return e.texture.get();
}

}  // namespace engine::render
