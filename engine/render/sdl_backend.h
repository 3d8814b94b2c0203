#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/art_cache.h"
#include "engine/render/effects.h"
#include "engine/render/font_library.h"
#include "engine/render/glow_cache.h"
#include "engine/render/held_pixels.h"
#include "engine/render/panel_cache.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_types.h"
#include "engine/render/ripple_map.h"
#include "engine/render/sdl_handles.h"
#include "engine/render/text_cache.h"

namespace engine::render {

// What both backends share: drawing through SDL's renderer (triangles,
// texture copies, render targets for the world layer and the kept
// pictures), with the kept pictures themselves (texts, panels, art, glows,
// the backdrop). As it is, it is the GPU backend: SDL's renderer draws it
// all (a GPU's in a window, the software one offscreen).
//
// The CPU backend (CpuBackend) derives from it and takes over the pieces
// that go into its output surface: the hooks below, through which a kept
// picture is blended, a convex outline filled by rows, a glow made row by
// row and the ripple moved over the finished output on the CPU. Whatever
// it holds for later points into the kept pictures' pixels; every path
// here that may let go of such pixels calls flushed_renderer() first.
class SdlBackend : public RenderBackend {
 public:
  explicit SdlBackend(const DrawSpace& space) : space_(space) {}
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  const char* name() const override { return "gpu"; }
  // Over a surface of its own and SDL's software renderer.
  bool open_offscreen(int width, int height);
  // SDL's renderer for `window`: an accelerated one (with vsync if asked),
  // else, with `software`, the software one. False when none is had.
  bool open_window_renderer(SDL_Window* window, bool vsync, bool software);
  // Why the renderer draws in software after all ("" when it does not):
  // SDL's own software renderer, or OpenGL on one of Mesa's CPU drivers.
  std::string drawn_in_software() const;
  void close_renderer() { drop_renderer_resources(false), renderer_.reset(); }
  const char* renderer_name() const;

  Vec2 output_size() const override;
  bool resize(int width, int height) override;
  bool waits_for_display() const override;
  void begin_frame(Color clear) override;
  void present() override;

  void fill(const Shape& shape) override;
  void glow(Vec2 center, float radius, Color color) override;
  void draw_text(const TextRun& run) override;
  Vec2 measure_text(std::string_view utf8, float pixel_size, FontWeight weight) override;
  std::string_view fit_text(std::string_view utf8, float max_width, float pixel_size,
                            FontWeight weight, Elide side) override;
  bool prepare_text(float pixel_size, FontWeight weight, int glyphs) override;
  bool text_ready(float pixel_size, FontWeight weight) const override;

  bool begin_cached_backdrop(std::uint64_t content_key) override;
  void end_cached_backdrop() override;
  bool begin_cached_art(std::uint64_t content_key, Vec2 center, float radius) override;
  void end_cached_art() override;
  bool prepare(Preparation what) override;
  void set_kept_pictures(bool on) override { kept_pictures_ = on; }
  KeptCounts kept() const override;

  void begin_world_layer(const EffectStack* planned) override;
  void end_world_layer(const EffectStack& effects) override;

  bool read(const SDL_Rect* area, std::uint32_t format, void* pixels, int pitch) override;

 protected:
  // --- What the CPU backend takes over -----------------------------------
  // Each says whether it drew the piece (true) or left it to the renderer.
  // The output surface and the renderer changed (both null: gone); what is
  // held for the old ones is dropped.
  virtual void output_changed() {}
  // Whether pieces handed over now would be drawn by the backend: what is
  // made for them (pixels instead of a texture) depends on it.
  virtual bool takes_pieces() const { return false; }
  // Whether kept pictures (texts, art) need their pixels in memory: only a
  // backend that blends them itself does. Without, a picture stays the
  // texture it was drawn on and nothing is read back (on a GPU a read-back
  // waits for everything queued before it).
  virtual bool needs_picture_pixels() const { return false; }
  // Whether the output's clear may wait until something is drawn on it, so
  // that a kept backdrop copied over all of it first saves the clear.
  virtual bool defers_clear() const { return false; }
  // The output's clear, if it is still owed (see defers_clear).
  void pay_clear();
  // A picture `dst.w` wide (ARGB, `owner`'s) blended by its alpha at `dst`
  // over each row's run [run_start, run_end), or with `run_end` null
  // [run_start, dst.w - run_start).
  virtual bool blend_piece(const std::uint32_t* /*argb*/, const int* /*run_start*/,
                           const int* /*run_end*/, const SDL_Rect& /*dst*/,
                           const PixelsGeneration& /*owner*/) {
    return false;
  }
  // A convex outline in output pixels: the pixels whose centres lie inside
  // get `argb`, written if opaque, else blended.
  virtual bool fill_piece(std::span<const Vec2> /*pixel_points*/, std::uint32_t /*argb*/) {
    return false;
  }
  // A shape in the current space filled without the renderer's triangles.
  virtual bool fill_shape(const Shape& /*shape*/) { return false; }
  // A rounded rectangle in output pixels (its corners' fans of
  // `corner_segments`) filled without the renderer's triangles.
  virtual bool fill_pixel_rounded_rect(Rect /*pixel_rect*/, float /*radius*/,
                                       int /*corner_segments*/, Color /*color*/) {
    return false;
  }
  // A glow too large to keep (diameter `d` in pixels, centred at `c`),
  // drawn without a texture.
  virtual bool large_glow(Vec2 /*c*/, int /*d*/, SDL_Color /*color*/) { return false; }
  // Whether a ripple without blur is drawn over the finished output (else
  // through the renderer's mesh over the world layer).
  virtual bool ripples_output() const { return false; }
  virtual bool prepare_ripple() { return false; }
  // The wave over the output as it is; true if it moved any pixel.
  virtual bool ripple(const RippleWave& /*wave*/) { return false; }
  // What is held drawn into the output: before anything the renderer
  // draws or reads.
  virtual void flush() {}
  // The frame shown.
  virtual void show();

  // The renderer, once whatever is held for the output is drawn: anything
  // the renderer draws or reads, or that may free pixels held drawing
  // points at, comes after it.
  SDL_Renderer* flushed_renderer();
  // The renderer as it is: for the held pieces' own bookkeeping only.
  SDL_Renderer* renderer() const { return renderer_.get(); }
  SDL_Surface* surface() const { return surface_.get(); }
  SDL_Window* window() const { return window_; }
  // Over `pixels` (`pitch` bytes a row, not owned) when given, else over a
  // surface of its own.
  bool make_offscreen_renderer(int width, int height, void* pixels = nullptr, int pitch = 0);
  void set_window(SDL_Window* window) { window_ = window; }

  // Current space units to pixels (local scale included), and a point to pixels.
  float pixel_scale() const;
  Vec2 to_pixel(Vec2 p) const;
  int auto_segments(float radius) const;
  // Drawing into a kept picture now (art or the backdrop): not the output.
  bool recording() const { return art_recording_ || backdrop_on_target_; }
  // Drawing the backdrop now, kept or straight: its translucent shapes go
  // through the renderer either way, so that it looks the same both ways.
  bool drawing_backdrop() const { return drawing_backdrop_; }
  void count_draw() { ++draws_since_clear_; }
  // The pixel of `c` as the output holds it (ARGB).
  static std::uint32_t argb(SDL_Color c) {
    return (static_cast<std::uint32_t>(c.a) << 24) | (static_cast<std::uint32_t>(c.r) << 16) |
           (static_cast<std::uint32_t>(c.g) << 8) | c.b;
  }
  // Rows of a large glow made into a picture through a strip of a few rows
  // at a time: only the strip is ever held.
  static constexpr int kGlowStripRows = 64;
  std::vector<std::uint32_t> large_glow_row_;  // a strip's pixels
  // The rows of large glows are made from this table, made again (what is
  // held reading it drawn first) when the alpha changes.
  void large_glow_colour(SDL_Color color);
  GlowCache::AlphaTable large_glow_table_{};
  PixelsGeneration large_glow_generation_;  // of large_glow_table_

 private:
  void drop_renderer_resources(bool keep_atlases = true);
  void note_renderer_kind();

  // Geometry.
  void submit_scratch();
  void submit_textured(SDL_Texture* texture);
  void fill_rounded_rect(Rect rect, float radius, Color color);
  bool draw_cached_panel(Rect pixel_rect, float radius, Color color);
  // The kept backdrop copied (true), or a new one begun on its picture.
  bool copy_or_begin_backdrop(std::uint64_t content_key);
  void draw_art(const ArtCache::Picture& picture, Vec2 center_pixel);
  void copy_large_glow(Vec2 center_pixel, int diameter, SDL_Color color);
  SDL_Texture* glow_texture();
  bool prepare_glow_texture();
  bool prepare_backdrop();

  // Effects.
  SDL_Texture* target(TextureHandle& slot, int width, int height, bool linear);
  SDL_Texture* blur(SDL_Texture* source, float strength);
  void draw_rippled(SDL_Texture* source, const RippleSettings& ripple);
  void ripple_output(const RippleSettings& ripple);
  void open_world_layer();

  // Text.
  SDL_Texture* atlas_texture(const FontLibrary::Choice& choice);
  void cover(const FontLibrary::Choice& choice, std::string_view utf8);
  // An atlas whose texture holds its pixels gets its surface back from it.
  void restore_atlas_surface(int index, FontAtlas& atlas);
  void restore_atlas_surfaces();
  bool prepare_whole_text(float pixel_size, FontWeight weight);
  void append_glyphs(const FontAtlas& atlas, std::string_view utf8, std::size_t i, std::size_t end,
                     float pen, float line_top, float k, SDL_Color c, SDL_Color own);
  bool draw_cached_text(const FontLibrary::Choice& choice, SDL_Texture* atlas_texture,
                        std::string_view line, float px_size, float pen, float line_top,
                        SDL_Color c);
  TextCache::Picture* make_text_picture(const TextCache::Key& key, const FontAtlas& atlas,
                                        SDL_Texture* atlas_texture, float px_size, SDL_Color c,
                                        float pen, float line_top);

  const DrawSpace& space_;
  // Drawing in output pixels whatever the space says (a rounded rectangle
  // snapped to whole pixels).
  bool in_pixels_ = false;
  SDL_Window* window_ = nullptr;  // not owned; null offscreen
  SurfaceHandle surface_;         // the output offscreen and for the CPU backend
  RendererHandle renderer_;
  bool software_ = false;  // SDL's software renderer (either backend)
  Color clear_ = Color::hex(0x000000);

  std::vector<Vertex> scratch_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  std::vector<bool> moved_;  // ripple mesh corners the wave displaces

  FontLibrary fonts_;
  std::array<TextureHandle, FontLibrary::kSlotCount> atlas_textures_;
  std::size_t atlas_textures_made_ = 0;
  std::string fitted_;  // fit_text's answer when a text was cut
  TextCache texts_;
  TextureHandle glow_;
  GlowCache glows_;  // software renderer only
  TextureHandle large_glow_strip_;
  int large_glow_alpha_ = -1;  // the alpha large_glow_table_ was made for
  PanelCache panels_;
  ArtCache arts_;
  bool art_recording_ = false;  // drawing into art_texture_ now
  Vec2 pixel_offset_;           // added to every pixel position (drawing into a picture)
  Vec2 art_center_;             // where the art being recorded goes, in pixels
  std::uint64_t art_key_ = 0;
  int art_size_ = 0;
  TextureHandle art_texture_;
  SDL_Texture* art_return_ = nullptr;

  TextureHandle world_;
  bool in_world_layer_ = false;
  bool ripple_on_output_ = false;  // the world goes straight out, rippled at its end
  // Draw calls since the last clear of the current target (the cached
  // backdrop may only replace a freshly cleared picture).
  std::uint64_t draws_since_clear_ = 0;
  bool clear_owed_ = false;      // the output's clear, not drawn yet
  bool clear_may_wait_ = false;  // while a backdrop may still cover the output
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
  bool drawing_backdrop_ = false;
  bool kept_pictures_ = true;  // off only for comparisons
  SDL_Texture* backdrop_return_ = nullptr;
  std::array<TextureHandle, 5> blur_levels_;
  TextureHandle blur_tmp_;
  TextureHandle effect_scratch_;
  bool reported_no_targets_ = false;
};

}  // namespace engine::render
