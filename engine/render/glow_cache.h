#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/render/held_pixels.h"
#include "engine/render/sdl_handles.h"

namespace engine::render {

// Glow discs already tinted and sized, for the software renderer: there a
// plain blended copy costs a quarter of a colour-modulated or scaled one, and
// glows are the largest translucent areas of a frame. Sizes are rounded to a
// few percent so a handful of textures serve a whole scene; colours are kept
// exactly. Least recently used entries make room for new ones. For the
// CPU, a glow is kept the second time it is asked for: the steps of a fade
// and the sizes of a zoom, each asked for once, take no entry.
class GlowCache {
 public:
  // Backdrop glows span more than the screen's height; scaling a smaller
  // texture up costs three times as much as copying a big one. The backend
  // makes those beyond kMaxPixelsDiameter row by row instead of keeping them
  // here (see SdlBackend::glow). Beyond this size glows are drawn
  // the ordinary way.
  static constexpr int kMaxDiameter = 3072;
  static constexpr int kCapacity = 48;
  static constexpr std::int64_t kPixelBudget = 24'000'000;  // about 96 MB
  // Glows up to this size (bullets, ships, the large enemies' and the
  // turret's) also keep their pixels for blending on the CPU.
  static constexpr int kMaxPixelsDiameter = 400;

  GlowCache();

  // The glow of about `diameter` pixels in `color`; null when it cannot be
  // kept. `actual` receives the diameter of the texture returned.
  // `pixels`, when given, receives the texture's pixels (ARGB, `actual`
  // squared) for glows up to kMaxPixelsDiameter, else null.
  // `row_start`, with pixels, receives per row the first pixel that is not
  // clear (the row's visible pixels run from there to its mirror image).
  // With `texture` false and `pixels` given, a glow kept with its pixels has
  // no texture made for it (null is returned) until a call wants one.
  SDL_Texture* get(SDL_Renderer* renderer, int diameter, SDL_Color color, int& actual,
                   const std::uint32_t** pixels = nullptr, const int** row_start = nullptr,
                   bool texture = true);
  // Pixels fainter than this are left clear: blended, they would move the
  // picture by no more than a level or two, over a third of the disc's square.
  // (A higher cut shows as a rim on the dark backdrop.)
  static constexpr int kFaintestAlpha = 3;
  // Whether get() would find that glow kept (and so make nothing).
  bool holds(int diameter, SDL_Color color) const;
  void clear();
  // Bumped whenever pixels handed out are freed (see PixelsGeneration).
  const PixelsGeneration& generation() const { return generation_; }

  // Lets go of the glows beyond kMaxPixelsDiameter (the backdrop's, once its
  // picture is kept they are not drawn again until it changes).
  void drop_large();
  // At most this many of those are kept at a time: while a zoom redraws the
  // backdrop every frame, each frame wants new sizes and the old ones only
  // take memory.
  static constexpr int kMaxLarge = 2;
  std::size_t size() const { return entries_.size(); }

  // The diameter a request is served at.
  static int bucket(int diameter);
  // A glow's opacity by squared distance from its centre (0 at the centre,
  // 1024 at the rim), as alpha bytes in the top of an ARGB pixel.
  using AlphaTable = std::array<std::uint32_t, 1025>;
  static void alpha_table(int alpha, AlphaTable& out);
  // Pixels [x0, x1) of row y of a glow `d` pixels across, into `out`
  // (rgb: the colour without alpha). What a kept glow holds, made without
  // keeping it: large glows are blended straight from these rows.
  static void row(const AlphaTable& table, std::uint32_t rgb, int d, int y, int x0, int x1,
                  std::uint32_t* out);
  // The columns of row y of that glow which are not clear, at most
  // [first, last): the rest of the row needs no work.
  static void visible_columns(const AlphaTable& table, int d, int y, int& first, int& last);
  // Glow opacity at squared distance d2 (0 at the centre, 1 at the rim).
  static float falloff(float d2);

 private:
  struct Entry {
    int diameter = 0;
    std::uint32_t rgba = 0;
    TextureHandle texture;
    std::vector<std::uint32_t> pixels;  // small glows only
    std::vector<int> row_start;
    std::uint64_t last_used = 0;
  };
  bool make_room(std::int64_t pixels);
  // The glow's pixels into `out` (d squared), and where each row's visible
  // run starts.
  static void fill(int d, SDL_Color color, std::vector<std::uint32_t>& out,
                   std::vector<int>* row_start);
  static void rows_of(const std::vector<std::uint32_t>& pixels, int d, std::vector<int>& row_start);
  // Whether the glow was asked for lately; remembers it when not.
  bool seen(int d, std::uint32_t rgba);

  struct Seen {
    int diameter = 0;
    std::uint32_t rgba = 0;
  };
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> scratch_;
  // The last glow handed out without being kept, and the glows asked for
  // lately (a ring), of which the next asked for again is kept.
  std::vector<std::uint32_t> once_;
  std::vector<int> once_rows_;
  std::array<Seen, 64> seen_{};
  std::size_t seen_next_ = 0;
  std::uint64_t tick_ = 0;
  std::int64_t pixels_ = 0;
  PixelsGeneration generation_;
};

}  // namespace engine::render
