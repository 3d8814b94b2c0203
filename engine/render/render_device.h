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
#include "engine/render/art_cache.h"
#include "engine/render/effects.h"
#include "engine/render/font_library.h"
#include "engine/render/glow_cache.h"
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
// Drawing does not allocate once warm: vertices go through buffers the device
// keeps, and text comes from glyph atlases built once per size.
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

  bool is_offscreen() const { return !window_; }
  SDL_Window* window() const { return window_.get(); }  // null offscreen
  // The backend in use, "gpu" or "cpu".
  const char* backend_name() const { return render::backend_name(backend_->kind()); }
  // Whether present() waits for the display: a window's SDL renderer that
  // took the vsync asked for (it may still not be honoured; the window's
  // pacer watches for that). The CPU backend's window surface never waits.
  bool present_waits_for_display() const;

  // Output size in pixels (drawable pixels on high-DPI screens).
  Vec2 output_size() const;
  void toggle_fullscreen();
  bool is_fullscreen() const;
  // Offscreen only: a new surface of this size (content is lost). Ignored for a window.
  void resize_offscreen(int width, int height);

  // --- Frame -------------------------------------------------------------
  void begin_frame(Color clear);
  void present();

  // --- Spaces ------------------------------------------------------------
  void set_view(const View2D& view);  // world space
  const View2D& view() const { return mapping_.view; }
  void set_screen_space();
  bool in_screen_space() const { return screen_space_; }
  Vec2 world_to_pixel(Vec2 world) const;
  Vec2 pixel_to_world(Vec2 pixel) const;
  float pixels_per_unit() const { return mapping_.pixels_per_unit(); }

  // Applied to every point drawn after it (before the space's mapping).
  void set_local_transform(const Transform2D& t);
  void clear_local_transform();
  const Transform2D* local_transform() const { return has_local_ ? &local_ : nullptr; }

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
  std::size_t atlas_textures_made() const { return atlas_textures_made_; }
  // Builds now the texture glows are drawn from on this renderer, as the
  // first glow_circle would. True if it had to be built.
  bool prepare_glow();
  // One-line texts shown alike frame after frame are kept as pictures
  // (TextCache) and copied.
  std::size_t cached_texts() const { return texts_.pictures(); }

  // --- Kept pictures ---------------------------------------------------------
  // Texts (above), the backdrop, the interface's panels and art (below) are
  // kept as pictures once drawn and copied since. Off: each is drawn
  // straight every time, the way the pictures must look (for comparisons).
  void set_kept_pictures(bool on) { kept_pictures_ = on; }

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
  bool begin_cached_backdrop(std::uint64_t content_key);
  void end_cached_backdrop();
  // Makes (and touches) the kept picture's memory for the current output
  // size now, so the first frame that keeps the backdrop does not pay for
  // it. True if it had to be made.
  bool prepare_backdrop();
  // The CPU backend: starts the threads the ripple is drawn with and makes its
  // buffers for the output's size, so the first ripple of a game pays for
  // neither. True if it had to.
  bool prepare_ripple();
  // Translucent rounded rectangles in whole pixels (the interface's panels
  // and buttons) are kept as pictures once drawn twice alike (PanelCache).
  std::size_t cached_panels() const { return panels_.textures(); }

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
  bool begin_cached_art(std::uint64_t content_key, Vec2 center, float radius);
  void end_cached_art();
  std::size_t cached_art() const { return arts_.size(); }

  // --- Image effects -------------------------------------------------------
  // Sends the drawing that follows to an offscreen copy of the output.
  void begin_world_layer();
  // The same, but when `planned` (the effects end_world_layer will get) shows
  // nothing, the world is drawn straight to the output: cheaper, same pixels.
  void begin_world_layer(const EffectStack& planned);
  // Draws that copy back onto the output through the effects.
  void end_world_layer(const EffectStack& effects);

  // --- Capture -------------------------------------------------------------
  // The frame as drawn so far, `scale` times the output size (linear
  // filtering), as a PNG. False, with a log line, when it cannot be written.
  bool save_png(const std::filesystem::path& path, float scale = 1.0f);
  Color read_pixel(int x, int y);
  // Rows top to bottom, 4 bytes per pixel in R, G, B, A order.
  std::vector<std::uint8_t> capture_rgba();

 private:
  explicit RenderDevice(Backend backend) : backend_(make_backend(backend)) {}
  // Over `pixels` (`pitch` bytes a row, not owned) when given, else over a
  // surface of its own.
  bool make_offscreen_renderer(int width, int height, void* pixels = nullptr, int pitch = 0);
  // The CPU backend in a window: SDL's renderer for it goes, and the frame
  // is drawn into surface_ and copied to the window's own surface (SDL's
  // framebuffer acceleration off, so no GPU path is involved). False when
  // the window has no surface.
  bool open_window_surface();
  bool adopt_window_surface(SDL_Surface& shown);
  void drop_renderer_resources(bool keep_atlases = true);
  void refresh_output_size();
  void note_renderer_kind();

  // The renderer, once what the CPU holds for the output is drawn (the
  // CPU backend's held rows flushed into the output): anything the renderer
  // draws or reads must come after it. (The CPU's own paths use renderer_
  // as it is.)
  SDL_Renderer* flushed_renderer();
  void finish_cpu();

  // Geometry path.
  float pixel_scale() const;  // current space units -> pixels, local scale included
  Vec2 to_pixel(Vec2 p) const;
  int auto_segments(float radius) const;
  void submit_scratch();
  void submit_textured(SDL_Texture* texture);
  // On the CPU, a glow too large to keep its pixels is blended into the
  // output row by row as it is computed: no texture, nothing kept.
  void blend_large_glow(Vec2 center_pixel, int diameter, SDL_Color color);
  // Elsewhere (into a picture being kept) the same rows go through a strip
  // of a few rows at a time: only the strip is ever held.
  void copy_large_glow(Vec2 center_pixel, int diameter, SDL_Color color);
  bool blend_large_glow_into(SDL_Texture* picture, Vec2 center_pixel, int diameter,
                             std::uint32_t rgb);
  void large_glow_colour(SDL_Color color);
  bool draw_cached_panel(Rect pixel_rect, float radius, Color color);
  void draw_art(const ArtCache::Picture& picture, Vec2 center_pixel);
  // On the CPU, convex shapes are filled row by row into the output, held
  // by the CPU backend (the renderer's triangles walk their whole bounding boxes, and
  // blend each through a scratch surface of their own).
  bool cpu_fill(Color color) const;
  // Any opaque outline: convex ones at once, others as the fan the renderer
  // would draw. A translucent one only if it is convex (false: not drawn).
  bool fill_convex_on_cpu(std::span<const Vec2> points, Color color);
  void fill_pixel_polygon(std::span<const Vec2> pixel_points, std::uint32_t pixel);
  // On the CPU, a large rectangle (a screen's dimmed background) is filled
  // by rows as any convex shape; the renderer's triangles blend it a pixel
  // at a time. Smaller ones stay in its batch.
  static constexpr int kCpuFillMinPixels = 256 * 256;
  bool fill_rect_on_cpu(Rect rect, Color color);
  // On the CPU, a large opaque rounded rectangle in output pixels (a card) is
  // filled row by row too: cheaper than the copy of a kept panel.
  bool fill_rounded_rect_on_cpu(Rect pixel_rect, float radius, int corner_segments, Color color);

  // Effects.
  SDL_Texture* target(TextureHandle& slot, int width, int height, bool linear);
  SDL_Texture* blur(SDL_Texture* source, float strength);
  void draw_rippled(SDL_Texture* source, const RippleSettings& ripple);
  void ripple_output(const RippleSettings& ripple);
  SDL_Texture* glow_texture();
  SDL_Texture* atlas_texture(const FontLibrary::Choice& choice);
  void cover(const FontLibrary::Choice& choice, std::string_view utf8);
  // An atlas whose texture holds its pixels gets its surface back from it.
  void restore_atlas_surface(int index, FontAtlas& atlas);
  void restore_atlas_surfaces();
  void append_glyphs(const FontAtlas& atlas, std::string_view utf8, std::size_t i, std::size_t end,
                     float pen, float line_top, float k, SDL_Color c, SDL_Color own);
  bool draw_cached_text(const FontLibrary::Choice& choice, SDL_Texture* atlas_texture,
                        std::string_view line, float px_size, float pen, float line_top,
                        SDL_Color c);
  TextCache::Picture* make_text_picture(const TextCache::Key& key, const FontAtlas& atlas,
                                        SDL_Texture* atlas_texture, float px_size, SDL_Color c,
                                        float pen, float line_top);

  // Made with the device (a window may take the CPU one instead of its
  // renderer while it is made), never switched once drawing starts.
  std::unique_ptr<RenderBackend> backend_;
  WindowHandle window_;
  SurfaceHandle surface_;  // the CPU backend's output, and the GPU backend's offscreen
  RendererHandle renderer_;
  bool owns_video_ = false;

  ViewMapping mapping_;
  bool screen_space_ = true;
  Transform2D local_;
  bool has_local_ = false;
  Color clear_ = Color::hex(0x000000);

  std::vector<Vertex> scratch_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  std::vector<bool> moved_;  // ripple mesh corners the wave displaces
  std::vector<Vec2> polygon_, pixel_points_;

  FontLibrary fonts_;
  std::array<TextureHandle, FontLibrary::kSlotCount> atlas_textures_;
  std::size_t atlas_textures_made_ = 0;
  std::string fitted_;  // fit_text's answer when a text was cut
  TextCache texts_;
  TextureHandle glow_;
  GlowCache glows_;  // software renderer only
  GlowCache::AlphaTable large_glow_table_{};
  PixelsGeneration large_glow_generation_;  // of large_glow_table_
  int large_glow_alpha_ = -1;               // the alpha large_glow_table_ was made for
  std::vector<std::uint32_t> large_glow_row_, large_glow_line_;
  TextureHandle large_glow_strip_;
  static constexpr int kGlowStripRows = 64;
  PanelCache panels_;
  ArtCache arts_;
  bool art_recording_ = false;  // drawing into art_texture_ now
  Vec2 pixel_offset_;           // added to every pixel position (drawing into a picture)
  Vec2 art_center_;             // where the art being recorded goes, in pixels
  std::uint64_t art_key_ = 0;
  int art_size_ = 0;
  TextureHandle art_texture_;
  SDL_Texture* art_return_ = nullptr;
  bool software_ = false;  // SDL's software renderer (either backend)

  TextureHandle world_;
  bool in_world_layer_ = false;
  bool ripple_on_output_ = false;  // the world goes straight out, rippled at its end
  // Draw calls since the last clear of the current target (the cached
  // backdrop may only replace a freshly cleared picture).
  std::uint64_t draws_since_clear_ = 0;
  TextureHandle backdrop_;
  std::uint64_t backdrop_key_ = 0;    // the picture in backdrop_; 0 none
  std::uint64_t backdrop_seen_ = 0;   // asked for last, not yet kept
  std::uint64_t backdrop_asked_ = 0;  // being drawn now
  // The kept picture reaches this many pixels past each edge of the output.
  static constexpr int kBackdropMargin = 16;
  Vec2 backdrop_center_;             // the view's centre the picture was drawn for
  Vec2 backdrop_seen_center_;        // ... asked for last
  Vec2 backdrop_asked_center_;       // ... being drawn now
  bool backdrop_on_target_ = false;  // drawing into backdrop_ now
  // Drawing the backdrop now, kept or straight: its translucent shapes go
  // through the renderer either way, so that it looks the same both ways.
  bool drawing_backdrop_ = false;
  bool kept_pictures_ = true;  // off only for comparisons
  SDL_Texture* backdrop_return_ = nullptr;
  std::array<TextureHandle, 5> blur_levels_;
  TextureHandle blur_tmp_;
  TextureHandle effect_scratch_;
  bool reported_no_targets_ = false;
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
