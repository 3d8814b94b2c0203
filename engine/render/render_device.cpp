#include "engine/render/render_device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/render/window_pixels.h"

namespace engine::render {

namespace {

// What GL calls its renderer, "" when the current context is not GL's.
std::string gl_renderer_name() {
  using GetString = const unsigned char* (*)(unsigned int);
  if (!SDL_GL_GetCurrentContext()) return "";
  auto* get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get ? get(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

// Why the renderer SDL gave draws in software after all ("" when it does
// not): SDL's own software renderer, or OpenGL on one of Mesa's CPU drivers.
std::string drawn_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return "";
  const std::string_view name = info.name ? info.name : "";
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || name == "software")
    return "SDL's software renderer";
  if (name.rfind("opengl", 0) == 0) {
    const std::string gl = gl_renderer_name();
    for (const char* cpu_driver : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
      if (gl.find(cpu_driver) != std::string::npos) return "OpenGL on " + gl;
    }
  }
  return "";
}

}  // namespace

std::unique_ptr<RenderDevice> RenderDevice::create_window(const WindowOptions& options) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log_error(std::string("No display: the game window cannot open (") + SDL_GetError() + ")");
    return nullptr;
  }
  // The backend is settled below; until then the device only owns the video
  // subsystem (from here the destructor gives it back).
  std::unique_ptr<RenderDevice> device(new RenderDevice(Backend::Gpu));
  device->owns_video_ = true;

  // Without a display SDL falls back to its offscreen or dummy driver: a
  // window there would show nobody anything, so it counts as no display
  // unless those drivers were asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string_view name = driver ? driver : "";
  if ((name == "offscreen" || name == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
    log_error("No display: the game window cannot open (no X11 or Wayland display found)");
    return nullptr;
  }

  Uint32 flags = SDL_WINDOW_SHOWN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.high_dpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const int x = options.placed ? options.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
  const int y = options.placed ? options.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
  device->window_.reset(SDL_CreateWindow(options.title.c_str(), x, y, std::max(options.width, 1),
                                         std::max(options.height, 1), flags));
  if (!device->window_) {
    log_error(std::string("No display: the game window cannot open (") + SDL_GetError() + ")");
    return nullptr;
  }
  if (options.backend != BackendChoice::Cpu) {
    Uint32 renderer_flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (options.vsync) renderer_flags |= SDL_RENDERER_PRESENTVSYNC;
    device->renderer_.reset(SDL_CreateRenderer(device->window_.get(), -1, renderer_flags));
    if (!device->renderer_) {
      log_info(std::string("No accelerated renderer (") + SDL_GetError() + ")");
    } else if (options.backend == BackendChoice::Auto) {
      // Drawing in software through SDL's renderer costs many times what
      // the CPU backend's own drawing does, most of it in the upload.
      if (const std::string why = drawn_in_software(device->renderer_.get()); !why.empty()) {
        log_info("The window's renderer draws in software (" + why +
                 "): drawing with the CPU backend");
        device->renderer_.reset();
      }
    }
  }
  if (!device->renderer_ && options.backend != BackendChoice::Gpu) {
    // A machine without a GPU driver can still play, drawing on the CPU.
    // (Asked for the GPU backend, it gets SDL's software renderer below.)
    device->backend_ = make_backend(Backend::Cpu);
    if (device->open_window_surface()) {
      log_info("Drawing with the cpu backend, shown through the window's surface");
      return device;
    }
    log_info(std::string("The window has no surface to draw into (") + SDL_GetError() +
             "): drawing with SDL's software renderer");
    device->backend_ = make_backend(Backend::Gpu);
  }
  if (!device->renderer_)
    device->renderer_.reset(SDL_CreateRenderer(device->window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!device->renderer_) {
    log_error(std::string("No renderer for the game window (") + SDL_GetError() + ")");
    return nullptr;
  }
  device->backend_->set_output(nullptr, device->renderer_.get());
  SDL_SetRenderDrawBlendMode(device->flushed_renderer(), SDL_BLENDMODE_BLEND);
  device->note_renderer_kind();
  device->refresh_output_size();
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(device->renderer_.get(), &info);
  log_info(std::string("Drawing with the gpu backend, through SDL's ") +
           (info.name ? info.name : "unnamed") + " renderer");
  return device;
}

bool RenderDevice::present_waits_for_display() const {
  SDL_RendererInfo info{};
  return window_ && backend_->kind() == Backend::Gpu && renderer_ &&
         SDL_GetRendererInfo(renderer_.get(), &info) == 0 &&
         (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

bool RenderDevice::open_window_surface() {
  if (!open_window_pixels(window_.get())) return false;
  SDL_Surface* shown = window_pixels(window_.get());
  return shown && adopt_window_surface(*shown);
}

bool RenderDevice::adopt_window_surface(SDL_Surface& shown) {
  // The window's pixels in the layout the CPU backend draws (32 bits, red,
  // green and blue where ARGB has them; a window ignores the top byte):
  // drawn into where they are, nothing to copy at present. Otherwise into
  // a surface of its own, converted into the window's at present.
  const Uint32 format = shown.format->format;
  if ((format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) &&
      shown.pitch % 4 == 0 && shown.pixels) {
    return make_offscreen_renderer(shown.w, shown.h, shown.pixels, shown.pitch);
  }
  return make_offscreen_renderer(shown.w, shown.h);
}

std::unique_ptr<RenderDevice> RenderDevice::create_offscreen(int width, int height,
                                                             Backend backend) {
  std::unique_ptr<RenderDevice> device(new RenderDevice(backend));
  if (!device->make_offscreen_renderer(width, height)) return nullptr;
  return device;
}

SDL_Renderer* RenderDevice::flushed_renderer() {
  finish_cpu();
  return renderer_.get();
}

void RenderDevice::finish_cpu() {
  backend_->flush();
}

bool RenderDevice::make_offscreen_renderer(int width, int height, void* pixels, int pitch) {
  // The software renderer draws straight into a surface, which needs no
  // video subsystem at all: headless runs work with any SDL_VIDEODRIVER.
  drop_renderer_resources();
  renderer_.reset();
  if (pixels) {
    surface_.reset(SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch,
                                                      SDL_PIXELFORMAT_ARGB8888));
  } else {
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32,
                                                  SDL_PIXELFORMAT_ARGB8888));
  }
  if (!surface_) {
    log_error(std::string("Offscreen drawing surface failed: ") + SDL_GetError());
    return false;
  }
  renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
  if (!renderer_) {
    log_error(std::string("Offscreen renderer failed: ") + SDL_GetError());
    return false;
  }
  backend_->set_output(surface_.get(), renderer_.get());
  SDL_SetRenderDrawBlendMode(flushed_renderer(), SDL_BLENDMODE_BLEND);
  note_renderer_kind();
  refresh_output_size();
  return true;
}

void RenderDevice::drop_renderer_resources(bool keep_atlases) {
  // Whatever the CPU holds points into the caches let go of here.
  backend_->set_output(nullptr, nullptr);
  // The atlases' pixels live in their textures: back into the atlases first.
  if (keep_atlases && renderer_) restore_atlas_surfaces();
  for (TextureHandle& t : atlas_textures_) t.reset();
  for (TextureHandle& t : blur_levels_) t.reset();
  glow_.reset();
  glows_.clear();
  panels_.clear();
  texts_.clear();
  arts_.clear();
  art_texture_.reset();
  art_recording_ = false;
  world_.reset();
  blur_tmp_.reset();
  effect_scratch_.reset();
  backdrop_.reset();
  backdrop_key_ = backdrop_seen_ = backdrop_asked_ = 0;
  backdrop_on_target_ = false;
  pixel_offset_ = {};
  in_world_layer_ = false;
}

RenderDevice::~RenderDevice() {
  drop_renderer_resources(false);
  renderer_.reset();
  window_.reset();
  surface_.reset();
  if (owns_video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Vec2 RenderDevice::output_size() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

void RenderDevice::refresh_output_size() {
  mapping_.output = output_size();
}

void RenderDevice::note_renderer_kind() {
  SDL_RendererInfo info{};
  software_ = SDL_GetRendererInfo(flushed_renderer(), &info) == 0 &&
              (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

void RenderDevice::toggle_fullscreen() {
  if (!window_) return;
  SDL_SetWindowFullscreen(window_.get(), is_fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  refresh_output_size();
}

bool RenderDevice::is_fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

void RenderDevice::resize_offscreen(int width, int height) {
  if (window_) return;
  if (surface_ && surface_->w == width && surface_->h == height) return;
  make_offscreen_renderer(width, height);
}

void RenderDevice::begin_frame(Color clear) {
  clear_ = clear;
  if (window_ && backend_->kind() == Backend::Cpu) {
    // The CPU backend's output follows the window surface's size (a resize
    // or a switch to fullscreen gives the window a new one); the kept
    // pictures go with the old size. Minimised, there may be none for now.
    // Drawn into the window's own pixels, the output follows them too.
    SDL_Surface* shown = window_pixels(window_.get());
    if (shown && surface_ &&
        (surface_->w != shown->w || surface_->h != shown->h ||
         ((surface_->flags & SDL_PREALLOC) != 0 && surface_->pixels != shown->pixels)))
      adopt_window_surface(*shown);
  }
  in_world_layer_ = false;
  ripple_on_output_ = false;
  drawing_backdrop_ = false;
  SDL_SetRenderTarget(flushed_renderer(), nullptr);
  refresh_output_size();
  SDL_SetRenderDrawColor(flushed_renderer(), to_byte(clear.r), to_byte(clear.g), to_byte(clear.b),
                         to_byte(clear.a));
  SDL_RenderClear(flushed_renderer());
  draws_since_clear_ = 0;
  screen_space_ = true;
  has_local_ = false;
}

void RenderDevice::present() {
  if (in_world_layer_) end_world_layer({});
  backend_->present(window_.get());
}

void RenderDevice::set_view(const View2D& view) {
  mapping_.view = view;
  refresh_output_size();
  screen_space_ = false;
}

void RenderDevice::set_screen_space() {
  refresh_output_size();
  screen_space_ = true;
}

Vec2 RenderDevice::world_to_pixel(Vec2 world) const {
  return mapping_.world_to_pixel(world);
}

Vec2 RenderDevice::pixel_to_world(Vec2 pixel) const {
  return mapping_.pixel_to_world(pixel);
}

void RenderDevice::set_local_transform(const Transform2D& t) {
  local_ = t;
  has_local_ = true;
}

void RenderDevice::clear_local_transform() {
  has_local_ = false;
}

LocalTransform::LocalTransform(RenderDevice& device, const Transform2D& t)
    : device_(device), had_previous_(device.local_transform() != nullptr) {
  if (had_previous_) previous_ = *device.local_transform();
  device_.set_local_transform(t);
}

LocalTransform::~LocalTransform() {
  if (had_previous_) {
    device_.set_local_transform(previous_);
  } else {
    device_.clear_local_transform();
  }
}

}  // namespace engine::render
