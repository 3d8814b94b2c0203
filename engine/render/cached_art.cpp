#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/sdl_backend.h"

namespace engine::render {

bool SdlBackend::begin_cached_art(std::uint64_t content_key, Vec2 center, float radius) {
  SDL_Renderer* r = renderer_.get();
  if (!kept_pictures_ || space_.has_local || art_recording_ || backdrop_on_target_ ||
      radius <= 0.0f || !SDL_RenderTargetSupported(r))
    return false;
  const float scale = pixel_scale();
  // Even, so the art's centre falls on a pixel corner, with a pixel to spare.
  const int size = 2 * static_cast<int>(std::ceil(radius * scale)) + 2;
  if (size > ArtCache::kMaxSize) return false;
  std::uint32_t scale_bits = 0;
  std::memcpy(&scale_bits, &scale, sizeof scale_bits);
  const std::uint64_t key = (content_key * 0x9E3779B97F4A7C15ull) ^
                            (static_cast<std::uint64_t>(scale_bits) << 16) ^
                            static_cast<std::uint64_t>(size);
  const Vec2 c = to_pixel(center);
  if (const ArtCache::Picture* picture = arts_.find(key)) {
    draw_art(*picture, c);
    return true;
  }
  // A new picture: what the CPU holds goes out first (the cache may let go
  // of a picture whose pixels it points at).
  r = flushed_renderer();
  art_texture_.reset(
      SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, size, size));
  if (!art_texture_) return false;
  SDL_SetTextureBlendMode(art_texture_.get(), SDL_BLENDMODE_BLEND);
  art_return_ = SDL_GetRenderTarget(r);
  SDL_SetRenderTarget(r, art_texture_.get());
  SDL_SetRenderDrawColor(r, 0, 0, 0, 0);
  SDL_RenderClear(r);
  const float half = 0.5f * static_cast<float>(size);
  pixel_offset_ = Vec2{half, half} - c;
  art_center_ = c;
  art_key_ = key;
  art_size_ = size;
  art_recording_ = true;
  return false;
}

void SdlBackend::end_cached_art() {
  if (!art_recording_) return;
  art_recording_ = false;
  pixel_offset_ = {};
  SDL_Renderer* r = flushed_renderer();
  // Opaque shapes were written as they are, so the picture's pixels are the
  // art's own colours over clear ones, ready to be blended by their alpha.
  // Only a backend that blends them itself reads them back; the renderer
  // copies the texture it drew on.
  std::vector<std::uint32_t> pixels;
  bool read = true;
  if (needs_picture_pixels()) {
    pixels.resize(static_cast<std::size_t>(art_size_) * static_cast<std::size_t>(art_size_));
    read = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                art_size_ * 4) == 0;
  }
  SDL_SetRenderTarget(r, art_return_);
  art_return_ = nullptr;
  if (!read) {
    art_texture_.reset();
    return;
  }
  const ArtCache::Picture& picture =
      arts_.put(art_key_, art_size_, std::move(art_texture_), std::move(pixels));
  draw_art(picture, art_center_);
}

void SdlBackend::draw_art(const ArtCache::Picture& picture, Vec2 c) {
  const float half = 0.5f * static_cast<float>(picture.size);
  const SDL_Rect dst{static_cast<int>(std::lround(c.x - half)),
                     static_cast<int>(std::lround(c.y - half)), picture.size, picture.size};
  ++draws_since_clear_;
  // On the CPU: blended into the output over each row's covered run.
  if (!picture.pixels.empty() && blend_piece(picture.pixels.data(), picture.run_start.data(),
                                             picture.run_end.data(), dst, arts_.generation()))
    return;
  SDL_RenderCopy(flushed_renderer(), picture.texture.get(), nullptr, &dst);
}

}  // namespace engine::render
