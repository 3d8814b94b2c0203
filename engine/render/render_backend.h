#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/core/math.h"
#include "engine/render/effects.h"
#include "engine/render/render_types.h"
#include "engine/render/text_fit.h"
#include "engine/render/transform.h"
#include "engine/render/view_mapping.h"

namespace engine::render {

// Where drawing calls' coordinates are: the front (RenderDevice) sets it,
// its backend reads it to place what it is asked to draw.
struct DrawSpace {
  ViewMapping mapping;
  bool screen = true;  // output pixels, y down; else world units through mapping
  Transform2D local;   // applied first while has_local
  bool has_local = false;
};

// One shape to fill, in the current space (DrawSpace).
struct Shape {
  enum class Kind { Circle, Ring, Polygon, Rect, RoundedRect, Line, Polyline, Triangles };
  Kind kind = Kind::Triangles;
  Color color;
  Vec2 center;                      // Circle, Ring; Line: from
  Vec2 to;                          // Line
  float radius = 0.0f;              // Circle, Ring (outer), RoundedRect (corners)
  float inner_radius = 0.0f;        // Ring
  float width = 0.0f;               // Line, Polyline
  int segments = 0;                 // Circle, Ring; 0 picks a count from the size on screen
  bool closed = false;              // Polyline
  Rect rect;                        // Rect, RoundedRect
  std::span<const Vec2> points;     // Polygon (convex), Polyline
  std::span<const Vertex> corners;  // Triangles: three each
};

// One text to draw, in the current space (see RenderDevice::draw_text).
struct TextRun {
  std::string_view utf8;
  Vec2 pos;
  float pixel_size = 0.0f;
  Color color;
  Align h = Align::Left;
  VAlign v = VAlign::Top;
  FontWeight weight = FontWeight::Regular;
};

// What can be made ahead of the first frame that needs it.
enum class Preparation {
  Glow,      // what glows are drawn from
  Backdrop,  // the kept backdrop's memory for the output's size
  Ripple,    // the ripple's threads and buffers for the output's size
};

// How many kept pictures and atlas textures a backend holds or has made.
struct KeptCounts {
  std::size_t texts = 0;
  std::size_t panels = 0;
  std::size_t art = 0;
  std::size_t atlas_textures_made = 0;  // so far, counting ones made again
};

// What the drawing front hands its drawing to: each call of the front is
// one request here, and the backend chooses how to draw it (SDL's
// triangles and copies, a kept picture, a blend or row fill on the CPU).
// Two implement it (make_offscreen_backend, open_window_backend): the GPU
// backend, which hands everything to SDL's renderer, and the CPU backend
// (CpuBackend), which draws into a surface of pixels in memory.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  // "gpu" or "cpu", for the dump, logs and the frame-time overlay.
  virtual const char* name() const = 0;

  // --- Output ------------------------------------------------------------
  virtual Vec2 output_size() const = 0;
  // An offscreen output of a new size (content lost); false if not made.
  virtual bool resize(int width, int height) = 0;
  // Whether present() waits for the display (a vsync taken by a window's renderer).
  virtual bool waits_for_display() const = 0;
  virtual void begin_frame(Color clear) = 0;
  virtual void present() = 0;

  // --- Drawing -------------------------------------------------------------
  virtual void fill(const Shape& shape) = 0;
  // A soft radial disc: `color` at the centre fading to clear at `radius`.
  virtual void glow(Vec2 center, float radius, Color color) = 0;
  virtual void draw_text(const TextRun& run) = 0;
  virtual Vec2 measure_text(std::string_view utf8, float pixel_size, FontWeight weight) = 0;
  virtual std::string_view fit_text(std::string_view utf8, float max_width, float pixel_size,
                                    FontWeight weight, Elide side) = 0;
  // `glyphs` < 0: the whole atlas now; else that many more glyphs of it (true once built).
  virtual bool prepare_text(float pixel_size, FontWeight weight, int glyphs) = 0;
  virtual bool text_ready(float pixel_size, FontWeight weight) const = 0;

  // --- Kept pictures (see RenderDevice) ----------------------------------
  virtual bool begin_cached_backdrop(std::uint64_t content_key) = 0;
  virtual void end_cached_backdrop() = 0;
  virtual bool begin_cached_art(std::uint64_t content_key, Vec2 center, float radius) = 0;
  virtual void end_cached_art() = 0;
  // True if anything had to be made.
  virtual bool prepare(Preparation what) = 0;
  // Off: every kept picture drawn straight each time (tests and bench_menu
  // compare the two).
  virtual void set_kept_pictures(bool on) = 0;
  virtual KeptCounts kept() const = 0;

  // --- Image effects -------------------------------------------------------
  // `planned` null: always through a layer of its own.
  virtual void begin_world_layer(const EffectStack* planned) = 0;
  virtual void end_world_layer(const EffectStack& effects) = 0;

  // --- Reading the frame -------------------------------------------------
  // The frame as drawn so far (`area` null: all of it) in `format`.
  virtual bool read(const SDL_Rect* area, std::uint32_t format, void* pixels, int pitch) = 0;
};

// Drawing into memory (no video driver needed); null when SDL cannot make the surface.
std::unique_ptr<RenderBackend> make_offscreen_backend(Backend kind, int width, int height,
                                                      const DrawSpace& space);
// The backend `window` is drawn with, as `options` choose (see
// BackendChoice); null, with a log line, when it can have none.
std::unique_ptr<RenderBackend> open_window_backend(SDL_Window* window, const WindowOptions& options,
                                                   const DrawSpace& space);

}  // namespace engine::render
