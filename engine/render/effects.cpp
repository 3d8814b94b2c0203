#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/ripple_map.h"
#include "engine/render/sdl_backend.h"

namespace engine::render {

namespace {

int texture_width(SDL_Texture* t) {
  int w = 0;
  SDL_QueryTexture(t, nullptr, nullptr, &w, nullptr);
  return w;
}

void copy(SDL_Renderer* r, SDL_Texture* source, SDL_Texture* destination) {
  SDL_SetRenderTarget(r, destination);
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(r, source, nullptr, nullptr);
}

// One box-3 pass along (dx, dy): three copies averaged by blending the
// second at 1/2 and the third at 1/3 over the first.
void box_pass(SDL_Renderer* r, SDL_Texture* source, SDL_Texture* destination, int dx, int dy) {
  int w = 0, h = 0;
  SDL_QueryTexture(source, nullptr, nullptr, &w, &h);
  SDL_SetRenderTarget(r, destination);
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(r, source, nullptr, nullptr);
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_BLEND);
  const SDL_Rect before{-dx, -dy, w, h};
  const SDL_Rect after{dx, dy, w, h};
  SDL_SetTextureAlphaMod(source, 128);
  SDL_RenderCopy(r, source, nullptr, &before);
  SDL_SetTextureAlphaMod(source, 85);
  SDL_RenderCopy(r, source, nullptr, &after);
  SDL_SetTextureAlphaMod(source, 255);
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
}

// The mesh resolution of the ripple drawn by the renderer (see RippleMap for
// the one drawn on the CPU).
constexpr float kCellPixels = 24.0f;

}  // namespace

SDL_Texture* SdlBackend::target(TextureHandle& slot, int width, int height, bool linear) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (slot) {
    int w = 0, h = 0;
    SDL_QueryTexture(slot.get(), nullptr, nullptr, &w, &h);
    if (w == width && h == height) return slot.get();
    slot.reset();
  }
  slot.reset(SDL_CreateTexture(flushed_renderer(), SDL_PIXELFORMAT_ARGB8888,
                               SDL_TEXTUREACCESS_TARGET, width, height));
  if (slot)
    SDL_SetTextureScaleMode(slot.get(), linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return slot.get();
}

void SdlBackend::begin_world_layer(const EffectStack* planned) {
  if (!planned) {
    open_world_layer();
    return;
  }
  // Nothing will change the picture: draw the world straight to the output
  // and save a full-screen clear and copy.
  if (!planned->any_visible()) {
    in_world_layer_ = false;
    ripple_on_output_ = false;
    return;
  }
  // A ripple alone is drawn on the CPU over the finished output in software.
  if (ripples_output() && !planned->blur_visible()) {
    in_world_layer_ = false;
    ripple_on_output_ = true;
    return;
  }
  open_world_layer();
}

void SdlBackend::open_world_layer() {
  in_world_layer_ = false;
  ripple_on_output_ = false;
  if (!SDL_RenderTargetSupported(flushed_renderer())) {
    if (!reported_no_targets_) {
      reported_no_targets_ = true;
      log_info("The renderer has no render targets: image effects are off");
    }
    return;
  }
  const Vec2 size = output_size();
  SDL_Texture* world =
      target(world_, static_cast<int>(size.x), static_cast<int>(size.y), /*linear=*/true);
  if (!world) return;
  SDL_SetRenderTarget(flushed_renderer(), world);
  SDL_SetRenderDrawColor(flushed_renderer(), to_byte(clear_.r), to_byte(clear_.g),
                         to_byte(clear_.b), 255);
  SDL_RenderClear(flushed_renderer());
  draws_since_clear_ = 0;
  in_world_layer_ = true;
}

SDL_Texture* SdlBackend::blur(SDL_Texture* source, float strength) {
  // Halving the image a few times with linear filtering averages ever larger
  // neighbourhoods for little work; stepping back up level by level smooths
  // the blocks out again. Strength 1 goes down to 1/8, 0.5 to 1/4.
  const int levels = std::clamp(static_cast<int>(std::lround(1.0f + 2.0f * strength)), 1,
                                static_cast<int>(blur_levels_.size()));
  const Vec2 size = output_size();
  int w = static_cast<int>(size.x);
  int h = static_cast<int>(size.y);
  SDL_Texture* current = source;
  int made = 0;
  for (int i = 0; i < levels; ++i) {
    if (w <= 1 && h <= 1) break;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
    SDL_Texture* next = target(blur_levels_[static_cast<std::size_t>(i)], w, h, /*linear=*/true);
    if (!next) break;
    copy(flushed_renderer(), current, next);
    current = next;
    ++made;
  }
  // Halving alone leaves thin lines beaded (they fall in one cell or split
  // between two); a box pass each way on the smallest level smooths that out
  // for almost nothing, the level being tiny.
  // Shallower blurs are fine enough to do without (and the pass would cost
  // more than the blur there).
  if (made >= 3) {
    int w = 0, h = 0;
    SDL_QueryTexture(current, nullptr, nullptr, &w, &h);
    if (SDL_Texture* tmp = target(blur_tmp_, w, h, /*linear=*/true)) {
      box_pass(flushed_renderer(), current, tmp, 1, 0);
      box_pass(flushed_renderer(), tmp, current, 0, 1);
    }
  }
  // Back up one level at a time, to a quarter of the output on a GPU, to a
  // half in software, where whoever draws the result stretches it the rest
  // of the way without filtering: a smooth image shows no blocks, and a
  // filtered full-size stretch would cost more than all the levels together.
  const int stop = software_ ? 2 : 4;
  for (int i = made - 2; i >= 0; --i) {
    SDL_Texture* up = blur_levels_[static_cast<std::size_t>(i)].get();
    if (texture_width(up) * stop > static_cast<int>(size.x) + stop) break;
    copy(flushed_renderer(), current, up);
    current = up;
  }
  SDL_SetRenderTarget(flushed_renderer(), nullptr);
  return current;
}

void SdlBackend::draw_rippled(SDL_Texture* source, const RippleSettings& ripple) {
  const Vec2 size = output_size();
  const RippleWave wave(ripple, space_.mapping.world_to_pixel(ripple.center_world), size.y);
  const Vec2 center = wave.center;

  // The mesh's corners move and its texture stays put: a grid of true
  // rectangles would be taken for plain copies by the software renderer.
  // Border corners stay pinned so the image always covers the output.
  const int cols = std::clamp(static_cast<int>(std::ceil(size.x / kCellPixels)), 2, 160);
  const int rows = std::clamp(static_cast<int>(std::ceil(size.y / kCellPixels)), 2, 160);
  vertices_.resize(static_cast<std::size_t>(cols + 1) * static_cast<std::size_t>(rows + 1));
  moved_.resize(vertices_.size());
  std::size_t n = 0;
  for (int j = 0; j <= rows; ++j) {
    const float v = static_cast<float>(j) / static_cast<float>(rows);
    const float y = size.y * v;
    for (int i = 0; i <= cols; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(cols);
      const float x = size.x * u;
      const Vec2 d{x - center.x, y - center.y};
      const float r = d.length();
      float px = x, py = y;
      const bool border = i == 0 || j == 0 || i == cols || j == rows;
      if (r > 0.0f && !border) {
        const float shift = wave.shift(r);
        px += d.x / r * shift;
        py += d.y / r * shift;
      }
      moved_[n] = std::fabs(px - x) + std::fabs(py - y) >= 0.5f;
      vertices_[n++] =
          SDL_Vertex{SDL_FPoint{px, py}, SDL_Color{255, 255, 255, 255}, SDL_FPoint{u, v}};
    }
  }
  // The picture goes down straight first; only cells the wave actually moves
  // are drawn again through the mesh, which costs several times a plain copy.
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(flushed_renderer(), source, nullptr, nullptr);
  indices_.clear();
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      const int a = j * (cols + 1) + i;
      const int b = a + 1;
      const int c = a + cols + 1;
      const int d = c + 1;
      if (!moved_[static_cast<std::size_t>(a)] && !moved_[static_cast<std::size_t>(b)] &&
          !moved_[static_cast<std::size_t>(c)] && !moved_[static_cast<std::size_t>(d)]) {
        continue;
      }
      for (int k : {a, b, d, a, d, c}) indices_.push_back(k);
    }
  }
  submit_textured(source);
}

void SdlBackend::ripple_output(const RippleSettings& settings) {
  const RippleWave wave(settings, space_.mapping.world_to_pixel(settings.center_world),
                        output_size().y);
  if (ripple(wave)) ++draws_since_clear_;
}

void SdlBackend::end_world_layer(const EffectStack& effects) {
  if (ripple_on_output_) {
    ripple_on_output_ = false;
    if (effects.ripple_visible()) ripple_output(effects.ripple);
    return;
  }
  if (!in_world_layer_) return;
  in_world_layer_ = false;
  SDL_Renderer* r = flushed_renderer();
  SDL_SetRenderTarget(r, nullptr);
  SDL_Texture* image = world_.get();
  const bool blurred = effects.blur_visible();
  const bool rippled = effects.ripple_visible();
  if (blurred) image = blur(image, effects.blur.strength);
  if (rippled && !ripples_output()) {
    if (blurred) {
      // The mesh samples without filtering in software, so the small blurred
      // level is stretched to full size first.
      const Vec2 size = output_size();
      SDL_Texture* full =
          target(effect_scratch_, static_cast<int>(size.x), static_cast<int>(size.y), true);
      if (full) {
        copy(r, image, full);
        SDL_SetRenderTarget(r, nullptr);
        image = full;
      }
    }
    draw_rippled(image, effects.ripple);
    return;
  }
  SDL_SetTextureBlendMode(image, SDL_BLENDMODE_NONE);
  if (blurred && software_) {
    SDL_SetTextureScaleMode(image, SDL_ScaleModeNearest);
    SDL_RenderCopy(r, image, nullptr, nullptr);
    SDL_SetTextureScaleMode(image, SDL_ScaleModeLinear);
  } else {
    SDL_RenderCopy(r, image, nullptr, nullptr);
  }
  if (rippled) ripple_output(effects.ripple);
}

}  // namespace engine::render
