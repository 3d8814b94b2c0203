#pragma once

#include <SDL.h>

#include <span>

namespace engine {

// Gives the window the icon in `png` (a PNG file's bytes). False, with a log
// line, when the picture cannot be read.
bool set_window_icon(SDL_Window* window, std::span<const unsigned char> png);

}  // namespace engine
