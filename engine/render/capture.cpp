/*
 * Reads the drawn frame back from the backend, as a PNG on disk, a single colour or a block of raw
 * bytes. Saving runs in stages: read at output size, scale if asked, force opaque, encode into
 * memory, then write the file, and a failure at one stage logs its reason and stops the rest. The
 * two raw readers log nothing and report failure through their return value.
 */
#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/render_device.h"

namespace engine::render {

namespace {

SurfaceHandle read_output(RenderBackend& backend, int w, int h) {
  SurfaceHandle s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!s) return s;
  // A failed read gives the same null handle as a failed allocation, so the caller has one case to
  // test.
  if (!backend.read(nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch)) s.reset();
  return s;
}

// An SDL stream that only appends to a vector: the PNG is made in memory, so
// writing it is one write whose every failure is seen.
SDL_RWops* vector_stream(std::vector<unsigned char>& out) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  // The stream holds only the vector's address, so the vector must outlive it.
  rw->hidden.unknown.data1 = &out;
  rw->size = [](SDL_RWops*) -> Sint64 { return -1; };
  rw->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* self, const void* p, size_t size, size_t n) -> size_t {
    auto& v = *static_cast<std::vector<unsigned char>*>(self->hidden.unknown.data1);
    const auto* bytes = static_cast<const unsigned char*>(p);
    v.insert(v.end(), bytes, bytes + size * n);
    // Reports all n items as written, since the vector has taken every byte by now.
    return n;
  };
  rw->close = [](SDL_RWops* self) -> int {
    SDL_FreeRW(self);
    return 0;
  };
  return rw;
}

// The whole of `bytes` written to `path` and closed, or the reason it was not.
// Never through a link (a share picture goes into the data folder) and never
// waiting for a FIFO's reader.
std::string write_all(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  // O_NONBLOCK makes opening a FIFO that has no reader fail at once, and O_NOFOLLOW makes a link
  // as the last part of the path an error.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that arrives before any byte went out is no failure; the same bytes are tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = n < 0 ? std::strerror(errno) : "nothing written";
      close(fd);
      return why;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (close(fd) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

bool RenderDevice::save_png(const std::filesystem::path& path, float scale) {
  const Vec2 size = output_size();
  const int w = static_cast<int>(size.x);
  const int h = static_cast<int>(size.y);
  const int out_w = static_cast<int>(std::lround(size.x * scale));
  const int out_h = static_cast<int>(std::lround(size.y * scale));
  // Written as a negated comparison so that a NaN scale is refused as well. A 1280 x 720 output at
  // 0.5 gives 640 x 360; at 0.0005 the height rounds to 0 and is refused.
  if (!(scale > 0.0f) || out_w < 1 || out_h < 1 || out_w > 16384 || out_h > 16384) {
    log_error("Screenshot not saved: scale " + std::to_string(scale) +
              " gives no usable image size");
    return false;
  }
  SurfaceHandle frame = read_output(*backend_, w, h);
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
    // Rows are stepped by pitch in bytes, since a surface may pad its rows beyond four bytes a
    // pixel.
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(image->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * image->pitch);
    for (int x = 0; x < image->w; ++x) row[x] |= 0xFF000000u;
  }
  SDL_UnlockSurface(image.get());
  std::vector<unsigned char> png;
  SDL_RWops* stream = vector_stream(png);
  // The 1 hands the stream over: the save closes it, which frees it through the close callback, so
  // it must not be freed again here.
  if (!stream || IMG_SavePNG_RW(image.get(), stream, 1) != 0) {
    log_error("Screenshot not saved to " + path.string() + ": " + IMG_GetError());
    return false;
  }
  if (const std::string why = write_all(path, png); !why.empty()) {
    // A partial file is no screenshot (a device, such as /dev/full, stays).
    std::error_code ec;
    // symlink_status looks at the path itself, so a link that write_all refused to open is not a
    // regular file and stays in place.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)))
      std::filesystem::remove(path, ec);
    log_error("Screenshot not saved to " + path.string() + ": " + why);
    return false;
  }
  return true;
}

Color RenderDevice::read_pixel(int x, int y) {
  const Vec2 size = output_size();
  // Outside the output the answer is the clear colour, the same as for a failed read, so a caller
  // can't tell either from a pixel that is really clear.
  if (x < 0 || y < 0 || x >= static_cast<int>(size.x) || y >= static_cast<int>(size.y))
    return Color::clear();
  Uint8 rgba[4] = {0, 0, 0, 0};
  SDL_Rect rect{x, y, 1, 1};
  // RGBA32 means red, green, blue, alpha in byte order on any machine, so the array can be indexed
  // directly.
  if (!backend_->read(&rect, SDL_PIXELFORMAT_RGBA32, rgba, 4)) return Color::clear();
  return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
}

std::vector<std::uint8_t> RenderDevice::capture_rgba() {
  const Vec2 size = output_size();
  const int w = static_cast<int>(size.x);
  const int h = static_cast<int>(size.y);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
  // Rows are packed with no padding, w * 4 bytes each. An output with no area gives the same empty
  // result as a failed read.
  if (pixels.empty() || !backend_->read(nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4)) {
    return {};
  }
  return pixels;
}

}  // namespace engine::render
