#include <SDL_image.h>

#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/render/render_device.h"

namespace engine::render {

namespace {

SurfaceHandle read_output(SDL_Renderer* r, int w, int h) {
  SurfaceHandle s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!s) return s;
  if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0)
    s.reset();
  return s;
}

}  // namespace

bool RenderDevice::save_png(const std::filesystem::path& path, float scale) {
  const Vec2 size = output_size();
  const int w = static_cast<int>(size.x);
  const int h = static_cast<int>(size.y);
  const int out_w = static_cast<int>(std::lround(size.x * scale));
  const int out_h = static_cast<int>(std::lround(size.y * scale));
  if (!(scale > 0.0f) || out_w < 1 || out_h < 1 || out_w > 16384 || out_h > 16384) {
    log_error("Screenshot not saved: scale " + std::to_string(scale) +
              " gives no usable image size");
    return false;
  }
  SurfaceHandle frame = read_output(flushed_renderer(), w, h);
  if (!frame) {
    log_error(std::string("Screenshot not saved: the frame could not be read (") + SDL_GetError() +
              ")");
    return false;
  }
  // PNG keeps the alpha channel; a screenshot is opaque however the frame was cleared.
  SurfaceHandle image;
  if (out_w == w && out_h == h) {
    image = std::move(frame);
  } else {
    image.reset(SDL_CreateRGBSurfaceWithFormat(0, out_w, out_h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!image || SDL_SoftStretchLinear(frame.get(), nullptr, image.get(), nullptr) != 0) {
      log_error(std::string("Screenshot not saved: scaling failed (") + SDL_GetError() + ")");
      return false;
    }
  }
  SDL_LockSurface(image.get());
  for (int y = 0; y < image->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(image->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * image->pitch);
    for (int x = 0; x < image->w; ++x) row[x] |= 0xFF000000u;
  }
  SDL_UnlockSurface(image.get());
  if (IMG_SavePNG(image.get(), path.c_str()) != 0) {
    log_error("Screenshot not saved to " + path.string() + ": " + IMG_GetError());
    return false;
  }
  return true;
}

Color RenderDevice::read_pixel(int x, int y) {
  const Vec2 size = output_size();
  if (x < 0 || y < 0 || x >= static_cast<int>(size.x) || y >= static_cast<int>(size.y))
    return Color::clear();
  Uint8 rgba[4] = {0, 0, 0, 0};
  SDL_Rect rect{x, y, 1, 1};
  if (SDL_RenderReadPixels(flushed_renderer(), &rect, SDL_PIXELFORMAT_RGBA32, rgba, 4) != 0)
    return Color::clear();
  return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
}

std::vector<std::uint8_t> RenderDevice::capture_rgba() {
  const Vec2 size = output_size();
  const int w = static_cast<int>(size.x);
  const int h = static_cast<int>(size.y);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
  if (pixels.empty() || SDL_RenderReadPixels(flushed_renderer(), nullptr, SDL_PIXELFORMAT_RGBA32,
                                             pixels.data(), w * 4) != 0) {
    return {};
  }
  return pixels;
}

}  // namespace engine::render
