/*
 * Decodes a PNG held in memory with SDL_image and hands the picture to SDL as a window's icon.
 */
#include "engine/platform/window_icon.h"

#include <SDL_image.h>

#include <string>

#include "engine/core/log.h"

namespace engine {

bool set_window_icon(SDL_Window* window, std::span<const unsigned char> png) {
  if (!window || png.empty()) return false;
  SDL_RWops* bytes = SDL_RWFromConstMem(png.data(), static_cast<int>(png.size()));
  // The 1 makes IMG_Load_RW close the stream itself, even when decoding fails.
  SDL_Surface* icon = bytes ? IMG_Load_RW(bytes, 1) : nullptr;
  if (!icon) {
    log_error(std::string("The window's icon cannot be read: ") + IMG_GetError());
    return false;
  }
  SDL_SetWindowIcon(window, icon);
  // SDL keeps its own copy of the icon.
  SDL_FreeSurface(icon);
  return true;
}

}  // namespace engine
