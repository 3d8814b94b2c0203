#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/render/sdl_backend.h"

namespace engine::render {

namespace {

std::uint64_t mix(std::uint64_t h, float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  for (int i = 0; i < 4; ++i) {
    h ^= (bits >> (8 * i)) & 0xFFu;
    h *= 0x100000001B3ull;
  }
  return h;
}

}  // namespace

bool SdlBackend::begin_cached_backdrop(std::uint64_t content_key) {
  backdrop_asked_ = 0;
  // Until end_cached_backdrop, unless the picture is copied.
  drawing_backdrop_ = true;
  // The output's clear waits while this looks (nothing else is drawn on the
  // output meanwhile); a copy over all of it drops it.
  clear_may_wait_ = clear_owed_;
  const bool copied = copy_or_begin_backdrop(content_key);
  clear_may_wait_ = false;
  return copied;
}

bool SdlBackend::copy_or_begin_backdrop(std::uint64_t content_key) {
  if (!kept_pictures_ || draws_since_clear_ != 0 || !SDL_RenderTargetSupported(flushed_renderer()))
    return false;
  const Vec2 out = output_size();
  std::uint64_t key = 0xCBF29CE484222325ull ^ content_key;
  // The view's centre is not in the key: a camera shake of a few pixels
  // copies the picture shifted (it is kept with a margin all round).
  for (float f : {out.x, out.y, space_.mapping.view.height_units, clear_.r, clear_.g, clear_.b,
                  clear_.a, in_world_layer_ ? 1.0f : 0.0f, space_.screen ? 1.0f : 0.0f})
    key = mix(key, f);
  if (space_.has_local) {
    for (float f : {space_.local.position.x, space_.local.position.y, space_.local.rotation_degrees,
                    space_.local.scale.x, space_.local.scale.y})
      key = mix(key, f);
  }
  if (key == 0) key = 1;
  SDL_Renderer* r = flushed_renderer();
  const Vec2 center = space_.screen ? Vec2{} : space_.mapping.view.center;
  const float ppu = space_.mapping.pixels_per_unit();
  const auto shift = [&](Vec2 from, int& dx, int& dy) {
    dx = static_cast<int>(std::lround((center.x - from.x) * ppu));
    dy = static_cast<int>(std::lround((from.y - center.y) * ppu));
    return std::abs(dx) <= kBackdropMargin && std::abs(dy) <= kBackdropMargin;
  };
  int dx = 0, dy = 0;
  if (key == backdrop_key_ && backdrop_) {
    if (shift(backdrop_center_, dx, dy)) {
      const SDL_Rect from{kBackdropMargin + dx, kBackdropMargin + dy, static_cast<int>(out.x),
                          static_cast<int>(out.y)};
      // Every pixel of the output replaced: its clear would not show.
      if (clear_may_wait_ && SDL_GetRenderTarget(r) == nullptr) clear_owed_ = false;
      SDL_SetTextureBlendMode(backdrop_.get(), SDL_BLENDMODE_NONE);
      SDL_RenderCopy(r, backdrop_.get(), &from, nullptr);
      ++draws_since_clear_;
      drawing_backdrop_ = false;
      return true;
    }
  }
  // A picture that changes every frame (a zoom, a panning camera) is drawn
  // straight: keeping it would only add a copy. It is kept once it holds for
  // a frame, or moves by no more than a shake (which never holds still).
  if (key != backdrop_seen_ || !shift(backdrop_seen_center_, dx, dy)) {
    backdrop_seen_ = key;
    backdrop_seen_center_ = center;
    return false;
  }
  SDL_Texture* picture = target(backdrop_, static_cast<int>(out.x) + 2 * kBackdropMargin,
                                static_cast<int>(out.y) + 2 * kBackdropMargin, /*linear=*/false);
  if (!picture) return false;
  backdrop_return_ = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, picture);
  // The same clear as the target's own: opaque in the world layer.
  SDL_SetRenderDrawColor(r, to_byte(clear_.r), to_byte(clear_.g), to_byte(clear_.b),
                         in_world_layer_ ? 255 : to_byte(clear_.a));
  SDL_RenderClear(r);
  backdrop_key_ = 0;
  backdrop_asked_ = key;
  backdrop_asked_center_ = center;
  backdrop_on_target_ = true;
  pixel_offset_ = {static_cast<float>(kBackdropMargin), static_cast<float>(kBackdropMargin)};
  return false;
}

bool SdlBackend::prepare_backdrop() {
  SDL_Renderer* r = flushed_renderer();
  if (!kept_pictures_ || !SDL_RenderTargetSupported(r)) return false;
  const Vec2 out = output_size();
  const int w = static_cast<int>(out.x) + 2 * kBackdropMargin;
  const int h = static_cast<int>(out.y) + 2 * kBackdropMargin;
  int have_w = 0, have_h = 0;
  if (backdrop_) SDL_QueryTexture(backdrop_.get(), nullptr, nullptr, &have_w, &have_h);
  if (have_w == w && have_h == h) return false;
  SDL_Texture* picture = target(backdrop_, w, h, /*linear=*/false);
  if (!picture) return false;
  // Cleared once, so its pages are the process's before play.
  SDL_Texture* previous = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, picture);
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  SDL_SetRenderTarget(r, previous);
  backdrop_key_ = 0;
  return true;
}

void SdlBackend::end_cached_backdrop() {
  drawing_backdrop_ = false;
  if (!backdrop_on_target_) return;
  backdrop_on_target_ = false;
  pixel_offset_ = {};
  // The backdrop's large glows are in the picture now.
  glows_.drop_large();
  SDL_Renderer* r = flushed_renderer();
  SDL_SetRenderTarget(r, backdrop_return_);
  backdrop_return_ = nullptr;
  backdrop_key_ = backdrop_asked_;
  backdrop_center_ = backdrop_asked_center_;
  backdrop_asked_ = 0;
  const Vec2 out = output_size();
  const SDL_Rect from{kBackdropMargin, kBackdropMargin, static_cast<int>(out.x),
                      static_cast<int>(out.y)};
  SDL_SetTextureBlendMode(backdrop_.get(), SDL_BLENDMODE_NONE);
  SDL_RenderCopy(r, backdrop_.get(), &from, nullptr);
  ++draws_since_clear_;
}

}  // namespace engine::render
