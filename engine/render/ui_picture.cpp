/*
 * Prepares a picture for two ways of drawing: find_runs records where each row has anything to
 * blend, which blend_picture uses to copy into a surface, and texture_for uploads the same pixels
 * for an SDL renderer. The runs must be found again after the pixels change.
 */
#include "engine/render/ui_picture.h"

#include <algorithm>

#include "engine/render/blend.h"

namespace engine::render {

void UiPicture::find_runs() {
  run_start.assign(static_cast<std::size_t>(h), 0);
  run_end.assign(static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = pixels.data() + static_cast<std::ptrdiff_t>(y) * w;
    // Clear pixels inside a run stay in it: alphas 0 0 5 0 7 0 give 2 to 5. A wholly clear row
    // gives w to w, which is empty.
    int x0 = 0, x1 = w;
    while (x0 < w && (row[x0] >> 24) == 0) ++x0;
    while (x1 > x0 && (row[x1 - 1] >> 24) == 0) --x1;
    run_start[static_cast<std::size_t>(y)] = x0;
    run_end[static_cast<std::size_t>(y)] = std::max(x0, x1);
  }
}

SDL_Texture* UiPicture::texture_for(SDL_Renderer* renderer) {
  if (texture || pixels.empty()) return texture.get();
  texture.reset(
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h));
  if (!texture) return nullptr;
  SDL_UpdateTexture(texture.get(), nullptr, pixels.data(), w * 4);
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
  return texture.get();
}

void blend_picture(SDL_Surface* out, const std::uint32_t* pixels, int w, const int* run_start,
                   const int* run_end, const SDL_Rect& dst) {
  const SDL_Rect clip{0, 0, out->w, out->h};
  SDL_Rect area{};
  if (!SDL_IntersectRect(&dst, &clip, &area)) return;
  for (int y = area.y; y < area.y + area.h; ++y) {
    const auto row = static_cast<std::size_t>(y - dst.y);
    // With dst.x = -3 and a run of 1 to 10, x0 is 0 and x1 is 7, and the source starts at its
    // column 3.
    const int x0 = std::max(area.x, dst.x + run_start[row]);
    const int x1 = std::min(area.x + area.w, dst.x + run_end[row]);
    if (x0 >= x1) continue;
    const std::uint32_t* s = pixels + static_cast<std::ptrdiff_t>(row) * w + (x0 - dst.x);
    auto* d = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out->pixels) +
                                               static_cast<std::ptrdiff_t>(y) * out->pitch) +
              x0;
    blend_span(s, d, x1 - x0);
  }
}

}  // namespace engine::render
