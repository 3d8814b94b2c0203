#include "engine/render/render_backend.h"

#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "engine/render/cpu_backend.h"
#include "engine/render/sdl_backend.h"

namespace engine::render {

namespace {

// SDL's renderer draws it all: a GPU's in a window, the software one
// offscreen. What SdlBackend does of itself.
class GpuBackend final : public SdlBackend {
 public:
  using SdlBackend::SdlBackend;
};

}  // namespace

std::unique_ptr<RenderBackend> make_offscreen_backend(Backend kind, int width, int height,
                                                      const DrawSpace& space) {
  std::unique_ptr<SdlBackend> backend;
  if (kind == Backend::Cpu) {
    backend = std::make_unique<CpuBackend>(space);
  } else {
    backend = std::make_unique<GpuBackend>(space);
  }
  if (!backend->open_offscreen(width, height)) return nullptr;
  return backend;
}

std::unique_ptr<RenderBackend> open_window_backend(SDL_Window* window, const WindowOptions& options,
                                                   const DrawSpace& space) {
  auto gpu = std::make_unique<GpuBackend>(space);
  bool have_gpu = false;
  if (options.backend != BackendChoice::Cpu) {
    have_gpu = gpu->open_window_renderer(window, options.vsync, /*software=*/false);
    if (!have_gpu) {
      log_info(std::string("No accelerated renderer (") + SDL_GetError() + ")");
    } else if (options.backend == BackendChoice::Auto) {
      // Drawing in software through SDL's renderer costs many times what
      // the CPU backend's own drawing does, most of it in the upload.
      if (const std::string why = gpu->drawn_in_software(); !why.empty()) {
        log_info("The window's renderer draws in software (" + why +
                 "): drawing with the CPU backend");
        gpu->close_renderer();
        have_gpu = false;
      }
    }
  }
  if (!have_gpu && options.backend != BackendChoice::Gpu) {
    // A machine without a GPU driver can still play, drawing on the CPU.
    // (Asked for the GPU backend, it gets SDL's software renderer below.)
    auto cpu = std::make_unique<CpuBackend>(space);
    if (cpu->open_window(window)) {
      log_info("Drawing with the cpu backend, shown through the window's surface");
      return cpu;
    }
    log_info(std::string("The window has no surface to draw into (") + SDL_GetError() +
             "): drawing with SDL's software renderer");
  }
  if (!have_gpu && !gpu->open_window_renderer(window, options.vsync, /*software=*/true)) {
    log_error(std::string("No renderer for the game window (") + SDL_GetError() + ")");
    return nullptr;
  }
  log_info(std::string("Drawing with the gpu backend, through SDL's ") + gpu->renderer_name() +
           " renderer");
  return gpu;
}

}  // namespace engine::render
