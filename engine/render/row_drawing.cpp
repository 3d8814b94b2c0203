/*
 * Holds back drawing as a list of pieces and paints it later in one pass over the output's pixels.
 * The queueing methods append a Piece, copy outline corners into points_ and add to the area_
 * estimate. finish() turns that estimate into a number of bands, lets every band walk the whole
 * list clipped to its own rows, then empties the list. Bands write separate rows and only read the
 * lists, so they need no locks. Pictures, run tables and glow tables are kept as pointers, so they
 * must stay unchanged until finish() or drop().
 */
#include "engine/render/row_drawing.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>

#include "engine/render/blend.h"

namespace engine::render {

namespace {

// Bands a finish is split into: a few per thread, as the pieces crowd some
// rows more than others.
constexpr int kBandsPerThread = 3;
// No band thinner than this many rows.
constexpr int kMinBandRows = 32;
// Less than this many pixels of pieces are drawn on the calling thread: the
// hand-over to the others would cost more than it saves.
constexpr std::int64_t kSharedFrom = 150'000;

// Room held from the start: a crowded frame's pieces between two draws of
// the renderer's, and their outlines' corners.
constexpr std::size_t kPieces = 8192;
constexpr std::size_t kPoints = 32768;

}  // namespace

// The lists may still grow past this room. drop() clears them without giving the memory back, so
// later frames reuse it.
RowDrawing::RowDrawing() {
  pieces_.reserve(kPieces);
  points_.reserve(kPoints);
}

// Both run arrays are indexed by row of dst, not of area, and give the columns worth blending.
// run_end may be null for rows that are symmetric, see blend_rows(). An empty area queues nothing.
void RowDrawing::blend(const std::uint32_t* pixels, int pitch, const int* run_start,
                       const int* run_end, const SDL_Rect& dst, const SDL_Rect& area,
                       const PixelsGeneration& owner) {
  if (area.w <= 0 || area.h <= 0) return;
  Piece& p = add_over(Kind::kBlend, dst, area, owner);
  p.source = pixels;
  p.pitch = pitch;
  p.run_start = run_start;
  p.run_end = run_end;
}

// dst is where the whole picture lies, area the part of it to draw. Area must lie within dst, as
// rows are looked up relative to dst, and within the output's width, as the row loops don't clamp
// columns to it. The returned reference holds only until the next piece is added.
RowDrawing::Piece& RowDrawing::add_over(Kind kind, const SDL_Rect& dst, const SDL_Rect& area,
                                        const PixelsGeneration& owner) {
  Piece& p = pieces_.emplace_back();
  p.kind = kind;
  p.owner = &owner;
  // Remembered so that check_owners() can tell whether the owner's pixels changed while the piece
  // waited.
  p.generation = owner.now();
  p.dst = dst;
  p.left = area.x;
  p.right = area.x + area.w;
  p.top = area.y;
  p.bottom = area.y + area.h;
  area_ += static_cast<std::int64_t>(area.w) * area.h;
  return p;
}

// Copies the outline, so the caller's points may go once this returns. Rows are clipped to the
// height here; columns are clipped in fill_rows(), once the width is known.
void RowDrawing::fill(std::span<const Vec2> pixel_points, std::uint32_t pixel, int height) {
  float top = std::numeric_limits<float>::max(), bottom = -top;
  float left = top, right = bottom;
  for (const Vec2 q : pixel_points) {
    top = std::min(top, q.y);
    bottom = std::max(bottom, q.y);
    left = std::min(left, q.x);
    right = std::max(right, q.x);
  }
  // The pixels whose centres lie inside, as the renderer's triangles fill them.
  const int y0 = std::max(0, static_cast<int>(std::ceil(top - 0.5f)));
  // For an outline from y 2.2 to 5.6, ceil(1.7) is 2 and floor(5.1) is 5, so rows 2 to 5 are
  // filled and bottom is stored as 6. An outline that passes between two pixel centres gives y0 >
  // y1 and is left out.
  const int y1 = std::min(height - 1, static_cast<int>(std::floor(bottom - 0.5f)));
  if (y0 > y1) return;
  Piece p;
  p.kind = Kind::kFill;
  p.pixel = pixel;
  // An index rather than a pointer, as points_ may move when it grows.
  p.first_point = static_cast<std::uint32_t>(points_.size());
  p.points = static_cast<std::uint32_t>(pixel_points.size());
  p.top = y0;
  p.bottom = y1 + 1;
  // The bounding box, at least a pixel wide and not clipped at the sides. It only steers the
  // choice of threads, so a rough figure does.
  area_ += static_cast<std::int64_t>(std::max(right - left, 1.0f)) * (y1 + 1 - y0);
  points_.insert(points_.end(), pixel_points.begin(), pixel_points.end());
  pieces_.push_back(p);
}

// Queues several triangles of one colour as a single piece, so that triangle_rows() can join their
// spans. The limit on their number matters because that method keeps edges and spans in arrays of
// fixed size.
void RowDrawing::fill_triangles(std::span<const Vec2> corners, std::uint32_t pixel, int height) {
  assert(corners.size() % 3 == 0 && corners.size() / 3 <= kFanTriangles);
  int y0 = std::numeric_limits<int>::max(), y1 = std::numeric_limits<int>::min();
  std::int64_t area = 0;
  for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
    float top = std::numeric_limits<float>::max(), bottom = -top;
    float left = top, right = bottom;
    for (std::size_t i = t; i < t + 3; ++i) {
      top = std::min(top, corners[i].y);
      bottom = std::max(bottom, corners[i].y);
      left = std::min(left, corners[i].x);
      right = std::max(right, corners[i].x);
    }
    // The rows fill() would give this triangle.
    const int t0 = std::max(0, static_cast<int>(std::ceil(top - 0.5f)));
    const int t1 = std::min(height - 1, static_cast<int>(std::floor(bottom - 0.5f)));
    // Such a triangle adds no rows or area. Its corners are still copied below, but its edges
    // match no row that is drawn.
    if (t0 > t1) continue;
    y0 = std::min(y0, t0);
    y1 = std::max(y1, t1);
    area += static_cast<std::int64_t>(std::max(right - left, 1.0f)) * (t1 + 1 - t0);
  }
  if (y0 > y1) return;
  Piece p;
  p.kind = Kind::kTriangles;
  p.pixel = pixel;
  p.first_point = static_cast<std::uint32_t>(points_.size());
  p.points = static_cast<std::uint32_t>(corners.size());
  p.top = y0;
  p.bottom = y1 + 1;
  area_ += area;
  points_.insert(points_.end(), corners.begin(), corners.end());
  pieces_.push_back(p);
}

void RowDrawing::glow(const GlowCache::AlphaTable& table, std::uint32_t rgb, const SDL_Rect& dst,
                      const SDL_Rect& area, const PixelsGeneration& owner) {
  if (area.w <= 0 || area.h <= 0) return;
  Piece& p = add_over(Kind::kGlow, dst, area, owner);
  p.table = &table;
  p.pixel = rgb;
}

void RowDrawing::drop() {
  pieces_.clear();
  points_.clear();
  area_ = 0;
}

// Outline pieces have no owner and pass. The check relies on owners changing their generation
// whenever held pixels stop being valid.
void RowDrawing::check_owners() const {
  for (const Piece& p : pieces_) {
    // A cache let go of or rewrote pixels this piece still points at,
    // without the held drawing being finished first.
    assert(!p.owner || p.owner->now() == p.generation);
    (void)p;
  }
}

// pitch counts pixels, not bytes. Without workers, or with little to draw, everything runs on the
// calling thread.
void RowDrawing::finish(std::uint32_t* pixels, int pitch, int width, int height,
                        BandWorkers* workers) {
  if (pieces_.empty()) return;
#ifndef NDEBUG
  check_owners();
#endif
  pixels_ = pixels;
  pitch_ = pitch;
  width_ = width;
  height_ = height;
  const int threads = workers && area_ >= kSharedFrom ? workers->threads() : 1;
  // With 4 threads and 960 rows, 960 / 32 = 30 is capped at 4 * 3 = 12 bands of 80 rows. An output
  // under 32 rows high still gets one band.
  band_count_ = threads == 1 ? 1 : std::clamp(height / kMinBandRows, 1, threads * kBandsPerThread);
  if (bands_.size() < static_cast<std::size_t>(band_count_))
    bands_.resize(static_cast<std::size_t>(band_count_));
  // Room for the tallest band: 100 rows in 3 bands split at 33 and 66, the last band has 34 rows,
  // and 100 / 3 + 1 is 34. Sizing the buffers here keeps the bands from allocating while they run.
  const auto rows = static_cast<std::size_t>(height / band_count_) + 1;
  for (int k = 0; k < band_count_; ++k) {
    Band& b = bands_[static_cast<std::size_t>(k)];
    if (b.left.size() < rows) {
      b.left.resize(rows);
      b.right.resize(rows);
    }
    if (b.row.size() < static_cast<std::size_t>(width))
      b.row.resize(static_cast<std::size_t>(width));
  }
  const auto job = [](void* self, int band) {
    auto* d = static_cast<RowDrawing*>(self);
    // A band's end is computed just as the next one's start, so the bands meet without a gap or a
    // shared row.
    const int first = d->height_ * band / d->band_count_;
    const int end = d->height_ * (band + 1) / d->band_count_;
    d->draw_band(first, end, d->bands_[static_cast<std::size_t>(band)]);
  };
  if (workers && band_count_ > 1)
    workers->run(job, this, band_count_);
  else
    job(this, 0);
  drop();
}

// Pieces are drawn in the order they were queued, so later ones land on top and the number of
// bands doesn't change the picture.
void RowDrawing::draw_band(int first_row, int end_row, Band& band) const {
  for (const Piece& p : pieces_) {
    const int from = std::max(p.top, first_row), to = std::min(p.bottom, end_row);
    if (from >= to) continue;
    if (p.kind == Kind::kFill) {
      fill_rows(p, from, to, band);
      continue;
    }
    if (p.kind == Kind::kGlow) {
      glow_rows(p, from, to, band);
      continue;
    }
    if (p.kind == Kind::kTriangles) {
      triangle_rows(p, from, to);
      continue;
    }
    blend_rows(p, from, to);
  }
}

void RowDrawing::blend_rows(const Piece& p, int from, int to) const {
  for (int y = from; y < to; ++y) {
    const int row = y - p.dst.y;
    const int start = p.run_start[row];
    // Without run_end the row is taken as symmetric: in a picture 20 wide, a start of 3 gives an
    // end of 17, exclusive.
    const int end = p.run_end ? p.run_end[row] : p.dst.w - start;
    const int x0 = std::max(p.left, p.dst.x + start);
    const int x1 = std::min(p.right, p.dst.x + end);
    if (x0 >= x1) continue;
    // The output's row two ahead, while this one blends: a piece's rows are
    // a pitch apart, which the CPU does not guess in time.
    if (y + 2 < to) {
      // Steps of 16 pixels are 64 bytes, a usual cache line; the extra prefetch covers the last
      // pixel's line when the steps fall short of it. Staying below `to` keeps the hint on rows
      // this band writes itself.
      const std::uint32_t* ahead = pixels_ + static_cast<std::ptrdiff_t>(y + 2) * pitch_;
      for (int x = x0; x < x1; x += 16) __builtin_prefetch(ahead + x, 1);
      __builtin_prefetch(ahead + x1 - 1, 1);
    }
    blend_span(p.source + static_cast<std::ptrdiff_t>(row) * p.pitch + (x0 - p.dst.x),
               pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_ + x0, x1 - x0);
  }
}

// Colours the visible part of each row into the band's own buffer, then blends it like a picture's
// row. Sharing that buffer between bands would mix their rows.
void RowDrawing::glow_rows(const Piece& p, int from, int to, Band& band) const {
  const int d = p.dst.w;
  for (int y = from; y < to; ++y) {
    int first = 0, last = 0;
    GlowCache::visible_columns(*p.table, d, y - p.dst.y, first, last);
    const int x0 = std::max(p.left, p.dst.x + first);
    const int x1 = std::min(p.right, p.dst.x + last);
    if (x0 >= x1) continue;
    GlowCache::row(*p.table, p.pixel, d, y - p.dst.y, x0 - p.dst.x, x1 - p.dst.x, band.row.data());
    blend_span(band.row.data(), pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_ + x0, x1 - x0);
  }
}

// Finds each triangle's span on a row, sorts the spans by start and joins them before writing, so
// pixels where triangles overlap or meet are written once.
void RowDrawing::triangle_rows(const Piece& p, int from, int to) const {
  // Each triangle's edges, with the rows fill_rows() would give them.
  struct Edge {
    float ax, ay, slope;
    int lo, hi;
  };
  std::array<Edge, 3 * kFanTriangles> edges;
  const Vec2* points = points_.data() + p.first_point;
  const std::size_t count = p.points;
  for (std::size_t t = 0; t < count; t += 3) {
    for (std::size_t i = 0; i < 3; ++i) {
      const Vec2 a = points[t + i], b = points[t + (i + 1) % 3];
      Edge& e = edges[t + i];
      e.ax = a.x;
      e.ay = a.y;
      if (a.y == b.y) {
        e.slope = 0.0f;
        // An empty range, so the row test skips a level edge, whose slope would divide by zero.
        // The triangle's other two edges bound its rows.
        e.lo = 1;
        e.hi = 0;
        continue;
      }
      e.slope = (b.x - a.x) / (b.y - a.y);
      e.lo = static_cast<int>(std::ceil(std::min(a.y, b.y) - 0.5f));
      e.hi = static_cast<int>(std::floor(std::max(a.y, b.y) - 0.5f));
    }
  }
  std::array<int, kFanTriangles> starts, ends;
  for (int y = from; y < to; ++y) {
    std::size_t spans = 0;
    for (std::size_t t = 0; t < count; t += 3) {
      float left = std::numeric_limits<float>::max();
      float right = -std::numeric_limits<float>::max();
      for (std::size_t i = t; i < t + 3; ++i) {
        const Edge& e = edges[i];
        if (y < e.lo || y > e.hi) continue;
        // Where the edge crosses the row's centre line. From (2, 1) to (6, 5) the slope is 1, so
        // row 3 gives 2 + (3.5 - 1) * 1 = 4.5.
        const float x = e.ax + (static_cast<float>(y) + 0.5f - e.ay) * e.slope;
        left = std::min(left, x);
        right = std::max(right, x);
      }
      const int xs = std::max(0, static_cast<int>(std::ceil(left - 0.5f)));
      const int xe = std::min(width_ - 1, static_cast<int>(std::floor(right - 0.5f)));
      if (xs > xe) continue;
      // In order of their starts.
      std::size_t k = spans++;
      // An insertion sort, which suits the few spans a row can have.
      for (; k > 0 && starts[k - 1] > xs; --k) {
        starts[k] = starts[k - 1];
        ends[k] = ends[k - 1];
      }
      starts[k] = xs;
      ends[k] = xe;
    }
    std::uint32_t* row = pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_;
    for (std::size_t k = 0; k < spans;) {
      const int xs = starts[k];
      int xe = ends[k];
      // Spans 2 to 5, 6 to 9 and 12 to 14 become 2 to 9 and 12 to 14. The max keeps the longer end
      // when a span lies inside the one before.
      for (++k; k < spans && starts[k] <= xe + 1; ++k) xe = std::max(xe, ends[k]);
      // Overwrites without blending, unlike fill_rows(), so a translucent colour would replace
      // what lies beneath it.
      std::fill_n(row + xs, xe - xs + 1, p.pixel);
    }
  }
}

// Keeps only the leftmost and rightmost crossing per row and fills all between them, so a notch in
// an outline's side would be filled too. It suits convex outlines.
void RowDrawing::fill_rows(const Piece& p, int from, int to, Band& band) const {
  const auto rows = static_cast<std::size_t>(to - from);
  // Entries count from `from`, not from the band's first row, and the last piece's values must be
  // cleared first.
  std::fill_n(band.left.begin(), rows, std::numeric_limits<float>::max());
  std::fill_n(band.right.begin(), rows, -std::numeric_limits<float>::max());
  const Vec2* points = points_.data() + p.first_point;
  const std::size_t n = p.points;
  for (std::size_t i = 0; i < n; ++i) {
    // The remainder joins the last corner back to the first, closing the outline.
    const Vec2 a = points[i], b = points[(i + 1) % n];
    if (a.y == b.y) continue;
    const float slope = (b.x - a.x) / (b.y - a.y);
    // Clipping the edge to this band's rows keeps the index k below within the buffers.
    const int lo = std::max(from, static_cast<int>(std::ceil(std::min(a.y, b.y) - 0.5f)));
    const int hi = std::min(to - 1, static_cast<int>(std::floor(std::max(a.y, b.y) - 0.5f)));
    for (int y = lo; y <= hi; ++y) {
      const float x = a.x + (static_cast<float>(y) + 0.5f - a.y) * slope;
      const auto k = static_cast<std::size_t>(y - from);
      band.left[k] = std::min(band.left[k], x);
      band.right[k] = std::max(band.right[k], x);
    }
  }
  for (std::size_t k = 0; k < rows; ++k) {
    const int xs = std::max(0, static_cast<int>(std::ceil(band.left[k] - 0.5f)));
    const int xe = std::min(width_ - 1, static_cast<int>(std::floor(band.right[k] - 0.5f)));
    if (xs > xe) continue;
    // The row two ahead, about where this one lies (an outline's rows are
    // near alike), as for a picture's.
    if (k + 2 < rows) {
      const std::uint32_t* ahead =
          pixels_ + static_cast<std::ptrdiff_t>(from + static_cast<int>(k) + 2) * pitch_;
      for (int x = xs; x <= xe; x += 16) __builtin_prefetch(ahead + x, 1);
    }
    // Opaque pixels are written as they are; translucent ones blended as the
    // renderer blends a triangle of one colour.
    blend_fill(p.pixel,
               pixels_ + static_cast<std::ptrdiff_t>(from + static_cast<int>(k)) * pitch_ + xs,
               xe - xs + 1);
  }
}

}  // namespace engine::render
