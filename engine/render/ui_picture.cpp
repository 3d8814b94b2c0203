/*
 * Finds the covered run of each row by testing the pixels' alpha byte, and makes an SDL texture of
 * them on first request, kept for later calls.
 */
#include "engine/render/ui_picture.h"

#include <algorithm>

namespace engine::render {

void UiPicture::find_runs() {
  run_start.assign(static_cast<std::size_t>(h), 0);
  run_end.assign(static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = pixels.data() + static_cast<std::ptrdiff_t>(y) * w;
    // Clear pixels inside a run stay in it: alphas 0, 9, 0, 9, 0 give 1 to 4. A clear row of five
    // gives 5 to 5.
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

}  // namespace engine::render
