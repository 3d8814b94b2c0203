#include "engine/render/glow_cache.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::render {

GlowCache::GlowCache() {
  entries_.reserve(kCapacity);
}

float GlowCache::falloff(float d2) {
  // A bell that reaches exactly zero at the rim, so no edge shows at any size.
  static const float floor = std::exp(-4.0f);
  return d2 >= 1.0f ? 0.0f : (std::exp(-4.0f * d2) - floor) / (1.0f - floor);
}

int GlowCache::bucket(int diameter) {
  if (diameter <= 32) return std::max(diameter, 1);
  // 3 % steps: a glow drawn a pixel or two off its size looks the same.
  const double k = std::round(std::log(diameter / 32.0) / std::log(1.03));
  return static_cast<int>(std::lround(32.0 * std::pow(1.03, k)));
}

void GlowCache::clear() {
  entries_.clear();
  pixels_ = 0;
}

void GlowCache::drop_large() {
  std::erase_if(entries_, [this](const Entry& e) {
    if (e.diameter <= kMaxPixelsDiameter) return false;
    pixels_ -= static_cast<std::int64_t>(e.diameter) * e.diameter;
    return true;
  });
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
    *oldest = std::move(entries_.back());
    entries_.pop_back();
  }
  return pixels_ + pixels <= kPixelBudget;
}

SDL_Texture* GlowCache::get(SDL_Renderer* renderer, int diameter, SDL_Color color, int& actual,
                            const std::uint32_t** pixels_out, const int** row_start) {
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
      return e.texture.get();
    }
  }
  const std::int64_t pixels = static_cast<std::int64_t>(d) * d;
  if (!make_room(pixels)) return nullptr;
  scratch_.resize(static_cast<std::size_t>(pixels));
  // Opacity by squared distance from a table, one quadrant computed and
  // mirrored: a backdrop glow has millions of pixels.
  std::array<Uint32, 1025> alpha_of{};
  for (std::size_t i = 0; i < alpha_of.size(); ++i) {
    const float a = falloff(static_cast<float>(i) / 1024.0f) * static_cast<float>(color.a);
    const auto byte = static_cast<Uint32>(a + 0.5f);
    alpha_of[i] = byte < kFaintestAlpha ? 0u : byte << 24;
  }
  const Uint32 rgb =
      (static_cast<Uint32>(color.r) << 16) | (static_cast<Uint32>(color.g) << 8) | color.b;
  const float half = 0.5f * static_cast<float>(d);
  const auto row = [&](int y) {
    return scratch_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d);
  };
  for (int y = 0; y < (d + 1) / 2; ++y) {
    const float dy = (static_cast<float>(y) + 0.5f - half) / half;
    Uint32* top = row(y);
    for (int x = 0; x < (d + 1) / 2; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f - half) / half;
      const float d2 = std::min(dx * dx + dy * dy, 1.0f);
      const Uint32 p = alpha_of[static_cast<std::size_t>(d2 * 1024.0f + 0.5f)] | rgb;
      top[x] = p;
      top[d - 1 - x] = p;
    }
    std::copy(top, top + d, row(d - 1 - y));
  }
  TextureHandle texture(
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, d, d));
  if (!texture) return nullptr;
  SDL_UpdateTexture(texture.get(), nullptr, scratch_.data(), d * 4);
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
  entries_.push_back(Entry{d, rgba, std::move(texture), {}, {}, tick_});
  pixels_ += pixels;
  Entry& e = entries_.back();
  if (d > kMaxPixelsDiameter) {
    // Only the texture keeps a large glow's pixels.
    scratch_ = {};
  } else {
    e.pixels.assign(scratch_.begin(), scratch_.end());
    e.row_start.assign(static_cast<std::size_t>(d), (d + 1) / 2);
    for (int y = 0; y < d; ++y) {
      const std::uint32_t* p =
          e.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d);
      for (int x = 0; x < (d + 1) / 2; ++x) {
        if (p[x] >> 24) {
          e.row_start[static_cast<std::size_t>(y)] = x;
          break;
        }
      }
    }
    if (pixels_out) *pixels_out = e.pixels.data();
    if (row_start) *row_start = e.row_start.data();
  }
  return e.texture.get();
}

}  // namespace engine::render
