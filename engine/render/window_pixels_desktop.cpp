#include "engine/render/window_pixels.h"

namespace engine::render {

bool open_window_pixels(SDL_Window* window) {
  // With framebuffer acceleration on, SDL would show the surface through a
  // renderer of its own, the same GL-in-software path the CPU backend is
  // there to avoid. Read by SDL when the first window surface is made.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  return SDL_GetWindowSurface(window) != nullptr;
}

SDL_Surface* window_pixels(SDL_Window* window) {
  return SDL_GetWindowSurface(window);
}

void show_window_pixels(SDL_Window* window) {
  SDL_UpdateWindowSurface(window);
}

}  // namespace engine::render
