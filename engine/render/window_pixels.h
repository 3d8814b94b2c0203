#pragma once

#include <SDL.h>

namespace engine::render {

// The pixels of a window that the CPU backend draws into and shows. On the
// desktop they are SDL's window surface; in the browser a surface of ours at
// the canvas's size (CSS pixels times the device's pixel ratio), uploaded
// once a frame into one WebGL texture that is drawn over the canvas: nothing
// is read back and no call waits for the GPU (window_pixels_web.cpp).

// Readies `window` for them before its first surface; false when it can have
// none (then the window is drawn through SDL's renderer instead).
bool open_window_pixels(SDL_Window* window);
// The pixels now, following the window's size: after a resize a new surface
// (the old one is gone). Null while the window has none (minimised).
SDL_Surface* window_pixels(SDL_Window* window);
// What is in window_pixels(window) shown.
void show_window_pixels(SDL_Window* window);

}  // namespace engine::render
