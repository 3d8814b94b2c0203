#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "engine/render/sdl_handles.h"

namespace engine::render {

// A picture of an interface part (a panel, a line of text) in ARGB pixels
// with straight alpha, with the covered run of each row, so the software
// renderer's output can take it with one blend per covered pixel and none
// for the clear ones around it. `texture` is what the renderer's own copy
// draws from (made when first needed). A picture the renderer drew on its
// own target may be that texture alone, with no pixels: then its colours are
// multiplied by their alpha (`premultiplied`), as blending over clear pixels
// left them, and it is copied with a blend that takes them so.
struct UiPicture {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  std::vector<int> run_start, run_end;  // per row; start == end: nothing
  TextureHandle texture;
  bool premultiplied = false;  // texture only, no pixels

  std::int64_t area() const { return static_cast<std::int64_t>(w) * h; }
  // Made: pixels, or a texture of its own.
  bool made() const { return !pixels.empty() || texture; }
  // Finds each row's covered run from the pixels.
  void find_runs();
  // The texture, made from the pixels if there is none yet (null if it
  // cannot be made).
  SDL_Texture* texture_for(SDL_Renderer* renderer);
};

}  // namespace engine::render
