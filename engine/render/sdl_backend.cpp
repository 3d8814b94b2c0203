/*
 * Opens SDL's renderer on a window or over a surface in memory, and carries a frame from its clear
 * to its showing. Both ways of opening let go of the old renderer's textures first, then announce
 * the new output, set blending and note whether SDL draws in software. Drawing and reading here go
 * through flushed_renderer(), which settles an owed clear and the held pieces beforehand, while
 * pay_clear() and show() take the bare handle. begin_frame() may leave its clear owed, and
 * present() pays it at the latest.
 */
#include "engine/render/sdl_backend.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/core/log.h"

namespace engine::render {

namespace {

// What GL calls its renderer, "" when the current context is not GL's.
std::string gl_renderer_name() {
  using GetString = const unsigned char* (*)(unsigned int);
  // glGetString needs a current context; it is looked up through SDL at run time, so nothing here
  // links against GL.
  if (!SDL_GL_GetCurrentContext()) return "";
  auto* get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get ? get(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

// Textures go before the renderer that made them, and the renderer before the surface it draws
// into. The atlases are not read back, as nothing will use them again. A derived class's
// output_changed() no longer runs from here.
SdlBackend::~SdlBackend() {
  drop_renderer_resources(false);
  renderer_.reset();
  surface_.reset();
}

bool SdlBackend::open_offscreen(int width, int height) {
  return make_offscreen_renderer(width, height);
}

bool SdlBackend::open_window_renderer(SDL_Window* window, bool vsync, bool software) {
  window_ = window;
  drop_renderer_resources();
  Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
  if (vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
  // Replaces the flags instead of adding to them, so vsync is dropped too.
  if (software) flags = SDL_RENDERER_SOFTWARE;
  renderer_.reset(SDL_CreateRenderer(window, -1, flags));
  if (!renderer_) return false;
  output_changed();
  SDL_SetRenderDrawBlendMode(flushed_renderer(), SDL_BLENDMODE_BLEND);
  note_renderer_kind();
  return true;
}

std::string SdlBackend::drawn_in_software() const {
  SDL_RendererInfo info{};
  if (!renderer_ || SDL_GetRendererInfo(renderer_.get(), &info) != 0) return "";
  const std::string_view name = info.name ? info.name : "";
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || name == "software")
    return "SDL's software renderer";
  // rfind from position 0 tests the start alone: "opengl" and "opengles2" both pass, "direct3d"
  // does not.
  if (name.rfind("opengl", 0) == 0) {
    const std::string gl = gl_renderer_name();
    for (const char* cpu_driver : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
      if (gl.find(cpu_driver) != std::string::npos) return "OpenGL on " + gl;
    }
  }
  return "";
}

const char* SdlBackend::renderer_name() const {
  SDL_RendererInfo info{};
  if (!renderer_ || SDL_GetRendererInfo(renderer_.get(), &info) != 0 || !info.name)
    return "unnamed";
  return info.name;
}

bool SdlBackend::make_offscreen_renderer(int width, int height, void* pixels, int pitch) {
  // The software renderer draws straight into a surface, which needs no
  // video subsystem at all: headless runs work with any SDL_VIDEODRIVER.
  drop_renderer_resources();
  // The old renderer still points at the old surface, so it goes before surface_ is replaced
  // below.
  renderer_.reset();
  if (pixels) {
    // SDL does not copy or free these pixels: they must outlive the surface.
    surface_.reset(SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch,
                                                      SDL_PIXELFORMAT_ARGB8888));
  } else {
    // At least one pixel each way: 0 x 720 becomes 1 x 720.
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
  output_changed();
  SDL_SetRenderDrawBlendMode(flushed_renderer(), SDL_BLENDMODE_BLEND);
  note_renderer_kind();
  return true;
}

void SdlBackend::drop_renderer_resources(bool keep_atlases) {
  // Whatever is held points into the caches let go of here.
  output_changed();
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
  large_glow_strip_.reset();
  world_.reset();
  blur_tmp_.reset();
  effect_scratch_.reset();
  backdrop_.reset();
  backdrop_key_ = backdrop_seen_ = backdrop_asked_ = 0;
  backdrop_on_target_ = false;
  // A recording cut short here would otherwise leave its offset behind and shift whatever is drawn
  // next.
  pixel_offset_ = {};
  in_world_layer_ = false;
}

void SdlBackend::note_renderer_kind() {
  SDL_RendererInfo info{};
  software_ = SDL_GetRendererInfo(flushed_renderer(), &info) == 0 &&
              (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// The clear comes before the held pieces, or it would wipe them out. While it may still wait it
// stays owed, and just the pieces are drawn.
SDL_Renderer* SdlBackend::flushed_renderer() {
  if (!clear_may_wait_) pay_clear();
  flush();
  return renderer_.get();
}

void SdlBackend::pay_clear() {
  if (!clear_owed_) return;
  // Settled before the renderer is looked at, so without one the debt is simply forgotten.
  clear_owed_ = false;
  SDL_Renderer* r = renderer_.get();
  if (!r) return;
  // The debt may fall due while a picture is the target. The output is cleared, then target and
  // draw colour are put back, so the caller notices nothing.
  SDL_Texture* current = SDL_GetRenderTarget(r);
  if (current) SDL_SetRenderTarget(r, nullptr);
  Uint8 red = 0, green = 0, blue = 0, alpha = 0;
  SDL_GetRenderDrawColor(r, &red, &green, &blue, &alpha);
  SDL_SetRenderDrawColor(r, to_byte(clear_.r), to_byte(clear_.g), to_byte(clear_.b),
                         to_byte(clear_.a));
  SDL_RenderClear(r);
  SDL_SetRenderDrawColor(r, red, green, blue, alpha);
  if (current) SDL_SetRenderTarget(r, current);
}

Vec2 SdlBackend::output_size() const {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

// The same size keeps the renderer and its kept pictures; another size rebuilds the renderer and
// drops them.
bool SdlBackend::resize(int width, int height) {
  if (window_) return false;
  if (surface_ && surface_->w == width && surface_->h == height) return true;
  return make_offscreen_renderer(width, height);
}

// Asks the renderer what it was given, which may differ from the vsync requested at opening.
bool SdlBackend::waits_for_display() const {
  SDL_RendererInfo info{};
  return window_ && renderer_ && SDL_GetRendererInfo(renderer_.get(), &info) == 0 &&
         (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

void SdlBackend::begin_frame(Color clear) {
  clear_ = clear;
  in_world_layer_ = false;
  ripple_on_output_ = false;
  drawing_backdrop_ = false;
  // Reset before the first flushed_renderer() below, which would otherwise pay the last frame's
  // clear.
  clear_owed_ = false;
  clear_may_wait_ = false;
  SDL_SetRenderTarget(flushed_renderer(), nullptr);
  draws_since_clear_ = 0;
  if (defers_clear()) {
    clear_owed_ = true;
    return;
  }
  SDL_SetRenderDrawColor(flushed_renderer(), to_byte(clear.r), to_byte(clear.g), to_byte(clear.b),
                         to_byte(clear.a));
  SDL_RenderClear(flushed_renderer());
}

void SdlBackend::present() {
  if (in_world_layer_) end_world_layer({});
  // A frame in which nothing was drawn still owes its clear here.
  pay_clear();
  show();
}

void SdlBackend::show() {
  if (renderer_) SDL_RenderPresent(renderer_.get());
}

bool SdlBackend::prepare(Preparation what) {
  switch (what) {
    case Preparation::Glow:
      return prepare_glow_texture();
    case Preparation::Backdrop:
      return prepare_backdrop();
    case Preparation::Ripple:
      return prepare_ripple();
  }
  // Reached only by a value outside the cases above.
  return false;
}

KeptCounts SdlBackend::kept() const {
  return {texts_.pictures(), panels_.textures(), arts_.size(), atlas_textures_made_};
}

// Reads the current render target, the whole of it when `area` is null; `pitch` is in bytes.
bool SdlBackend::read(const SDL_Rect* area, std::uint32_t format, void* pixels, int pitch) {
  return SDL_RenderReadPixels(flushed_renderer(), area, format, pixels, pitch) == 0;
}

}  // namespace engine::render
