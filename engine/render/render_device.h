#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
// The kept pictures' limits (ArtCache::kMaxSize, TextCache's and
// PanelCache's rules) are part of what the front promises; the caches
// themselves are the backend's.
#include "engine/render/art_cache.h"
#include "engine/render/effects.h"
#include "engine/render/panel_cache.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_types.h"
#include "engine/render/sdl_handles.h"
#include "engine/render/text_cache.h"
#include "engine/render/text_fit.h"
#include "engine/render/transform.h"
#include "engine/render/view_mapping.h"

namespace engine::render {

// The drawing front scenes and the interface draw through, over one of two
// backends chosen when it is made (see Backend): the GPU backend (SDL's
// renderer: a GPU's in a window, the software one offscreen) or the CPU
// backend (a surface of pixels in memory, drawn in bands of rows; in a
// window shown through the window's own surface). Offscreen (headless runs,
// tests, benchmarks) is the CPU backend unless asked otherwise. Both draw
// the same pixels within a level or two of rounding where they blend.
//
// A frame, in order:
//   begin_frame(background);
//   begin_world_layer();              // optional: only needed for effects
//   set_view(camera); ...world art...
//   end_world_layer(effects);         // blur, then ripple
//   set_screen_space(); ...UI...
//   save_png(...);                    // optional: sees the finished frame
//   present();
//
// Coordinates of every drawing call are in the current space: world units
// (y up) after set_view, output pixels (y down) after set_screen_space. A
// local transform, when set, is applied first (see LocalTransform).
//
// Each call is one request to the backend (RenderBackend), which chooses
// how to draw it and keeps the pictures it draws from; the front keeps only
// the window and the space drawing calls are in. It never asks which
// backend it has. Drawing does not allocate once warm: vertices go through
// buffers the backend keeps, and text comes from glyph atlases built once
// per size.
class RenderDevice {
 public:
  // Null, with one log line, when no display or video device can be had.
  static std::unique_ptr<RenderDevice> create_window(const WindowOptions& options);
  // Needs no video driver. Null only when SDL cannot make the surface.
  static std::unique_ptr<RenderDevice> create_offscreen(int width, int height,
                                                        Backend backend = Backend::Cpu);

  ~RenderDevice();
  RenderDevice(const RenderDevice&) = delete;
  RenderDevice& operator=(const RenderDevice&) = delete;

  SDL_Window* window() const { return window_.get(); }  // null offscreen
  // The backend in use, "gpu" or "cpu".
  const char* backend_name() const { return backend_->name(); }
  // Whether present() waits for the display: a window's SDL renderer that
  // took the vsync asked for (it may still not be honoured; the window's
  // pacer watches for that). The CPU backend's window surface never waits.
  bool present_waits_for_display() const { return backend_->waits_for_display(); }

  // Output size in pixels (drawable pixels on high-DPI screens).
  Vec2 output_size() const;
  void toggle_fullscreen();
  // Offscreen only: a new surface of this size (content is lost). Ignored for a window.
  void resize_offscreen(int width, int height);

  // --- Frame -------------------------------------------------------------
  void begin_frame(Color clear);
  void present();

  // --- Spaces ------------------------------------------------------------
  void set_view(const View2D& view);  // world space
  const View2D& view() const { return space_.mapping.view; }
  void set_screen_space();
  Vec2 world_to_pixel(Vec2 world) const;
  Vec2 pixel_to_world(Vec2 pixel) const;
  float pixels_per_unit() const { return space_.mapping.pixels_per_unit(); }

  // Applied to every point drawn after it (before the space's mapping).
  void set_local_transform(const Transform2D& t);
  void clear_local_transform() { space_.has_local = false; }
  const Transform2D* local_transform() const { return space_.has_local ? &space_.local : nullptr; }

  // --- Primitives (current space) ----------------------------------------
  // segments 0 picks a count from the on-screen radius.
  void fill_circle(Vec2 center, float radius, Color color, int segments = 0);
  void fill_ring(Vec2 center, float inner_radius, float outer_radius, Color color,
                 int segments = 0);
  void fill_polygon(std::span<const Vec2> convex_points, Color color);
  void fill_rect(Rect rect, Color color);
  void fill_rounded_rect(Rect rect, float radius, Color color);
  void draw_line(Vec2 a, Vec2 b, float width, Color color);
  void stroke_polyline(std::span<const Vec2> points, float width, Color color, bool closed = false);
  // A soft radial glow: `color` at the centre fading to transparent at `radius`.
  void glow_circle(Vec2 center, float radius, Color color);
  // A triangle list (three vertices each), e.g. built with engine/render/shapes.h.
  void fill_triangles(std::span<const Vertex> triangles);

  // --- Text ----------------------------------------------------------------
  // UTF-8, '\n' starts a new line. `pixel_size` is the font size in the
  // current space's units (pixels in screen space, world units in world
  // space). `pos` is the anchor the alignment refers to; text keeps upright
  // whatever the local transform's rotation. Unknown characters show a box.
  void draw_text(std::string_view utf8, Vec2 pos, float pixel_size, Color color,
                 Align h = Align::Left, VAlign v = VAlign::Top,
                 FontWeight weight = FontWeight::Regular);
  // Width of the widest line and height of all lines, in the same units as pixel_size.
  Vec2 measure_text(std::string_view utf8, float pixel_size,
                    FontWeight weight = FontWeight::Regular);
  // One line of text as it fits `max_width` (same units as pixel_size): the
  // text itself, or the part that fits with "…" where the rest was (see
  // text_fit.h). The view is valid until the next call.
  std::string_view fit_text(std::string_view utf8, float max_width, float pixel_size,
                            FontWeight weight = FontWeight::Regular, Elide side = Elide::End);
  // Builds now the glyph atlas (and its texture) that text of this size in
  // output pixels is drawn from, so the first frame that shows it builds
  // nothing. True if anything had to be built.
  bool prepare_text(float pixel_size, FontWeight weight);
  // The same spread over several calls (one a frame): each rasterises up to
  // `glyphs` more glyphs of the atlas; true once the atlas and its texture
  // are there.
  bool prepare_text_step(float pixel_size, FontWeight weight, int glyphs);
  // Whether text of this size in output pixels draws with nothing to build:
  // its atlas and the atlas's texture are there.
  bool text_ready(float pixel_size, FontWeight weight) const;
  // How many atlas textures have been made so far (a new atlas, or one made
  // again after new glyphs were added to it).
  std::size_t atlas_textures_made() const { return backend_->kept().atlas_textures_made; }
  // Builds now the texture glows are drawn from on this renderer, as the
  // first glow_circle would. True if it had to be built.
  bool prepare_glow();
  // One-line texts shown alike frame after frame are kept as pictures
  // (TextCache) and copied.
  std::size_t cached_texts() const { return backend_->kept().texts; }

  // --- Kept pictures ---------------------------------------------------------
  // Texts (above), the backdrop, the interface's panels and art (below) are
  // kept as pictures once drawn and copied since. Off: each is drawn
  // straight every time, the way the pictures must look (the tests and
  // bench_menu compare the two; nothing in the game turns it off).
  void set_kept_pictures(bool on) { backend_->set_kept_pictures(on); }

  // --- Cached backdrop ------------------------------------------------------
  // A static backdrop drawn first in a frame, right after the clear, can be
  // kept as one opaque picture (the clear colour under it) and copied in a
  // single pass while nothing it depends on changes:
  //   if (!device.begin_cached_backdrop(content_key)) {
  //     ...draw the backdrop...
  //     device.end_cached_backdrop();
  //   }
  // True means the kept picture was copied and the drawing is to be skipped.
  // The picture is kept for the content key, the view's height, the output
  // size, the clear colour and the local transform together; any change
  // draws it anew (straight to the output while it keeps changing). A camera
  // shake of up to 16 pixels copies the picture shifted by whole pixels.
  // Anything drawn before it in the frame disables the cache.
  bool begin_cached_backdrop(std::uint64_t content_key) {
    return backend_->begin_cached_backdrop(content_key);
  }
  void end_cached_backdrop() { backend_->end_cached_backdrop(); }
  // Makes (and touches) the kept picture's memory for the current output
  // size now, so the first frame that keeps the backdrop does not pay for
  // it. True if it had to be made.
  bool prepare_backdrop() { return backend_->prepare(Preparation::Backdrop); }
  // Makes what the first ripple of a game over this output needs (on the
  // CPU backend: its threads and buffers), so it pays for neither. True if
  // it had to.
  bool prepare_ripple() { return backend_->prepare(Preparation::Ripple); }
  // Translucent rounded rectangles in whole pixels (the interface's panels
  // and buttons) are kept as pictures once drawn twice alike (PanelCache).
  std::size_t cached_panels() const { return backend_->kept().panels; }

  // --- Cached art ------------------------------------------------------------
  // Small art that looks the same at every rotation (discs, rings), drawn
  // from opaque shapes only, can be kept as a picture per content key and
  // copied since:
  //   if (!device.begin_cached_art(content_key, center, radius)) {
  //     ...draw the art around `center`...
  //     device.end_cached_art();
  //   }
  // True means the picture was copied and the drawing is to be skipped. A
  // picture is kept per content key and scale in pixels (the position only
  // moves it, to the nearest pixel); `radius` bounds the art in current
  // units. The key must change with anything that changes the art (its
  // colours). Under a local transform, or larger than ArtCache::kMaxSize,
  // the art is drawn straight.
  bool begin_cached_art(std::uint64_t content_key, Vec2 center, float radius) {
    return backend_->begin_cached_art(content_key, center, radius);
  }
  void end_cached_art() { backend_->end_cached_art(); }
  std::size_t cached_art() const { return backend_->kept().art; }

  // --- Image effects -------------------------------------------------------
  // Sends the drawing that follows to an offscreen copy of the output.
  void begin_world_layer() { backend_->begin_world_layer(nullptr); }
  // The same, but when `planned` (the effects end_world_layer will get) shows
  // nothing, the world is drawn straight to the output: cheaper, same pixels.
  void begin_world_layer(const EffectStack& planned) { backend_->begin_world_layer(&planned); }
  // Draws that copy back onto the output through the effects.
  void end_world_layer(const EffectStack& effects) { backend_->end_world_layer(effects); }

  // --- Capture -------------------------------------------------------------
  // The frame as drawn so far, `scale` times the output size (linear
  // filtering), as a PNG. False, with a log line, when it cannot be written.
  bool save_png(const std::filesystem::path& path, float scale = 1.0f);
  Color read_pixel(int x, int y);
  // Rows top to bottom, 4 bytes per pixel in R, G, B, A order.
  std::vector<std::uint8_t> capture_rgba();

 private:
  RenderDevice() = default;
  bool is_fullscreen() const;
  void refresh_output_size() { space_.mapping.output = backend_->output_size(); }

  DrawSpace space_;
  bool owns_video_ = false;
  WindowHandle window_;
  // Made with the device and never switched; goes before the window.
  std::unique_ptr<RenderBackend> backend_;
};

// Sets a local transform for a scope and puts the previous one back.
class LocalTransform {
 public:
  LocalTransform(RenderDevice& device, const Transform2D& t);
  ~LocalTransform();
  LocalTransform(const LocalTransform&) = delete;
  LocalTransform& operator=(const LocalTransform&) = delete;

 private:
  RenderDevice& device_;
  Transform2D previous_;
  bool had_previous_;
};

}  // namespace engine::render
