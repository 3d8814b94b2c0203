#include "engine/render/ripple_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine::render {

namespace {

// Amount 50 is the full wave. Amplitude times 2 pi over wavelength stays
// under 1, so the wave never folds the image over itself. Lengths are
// fractions of the output height.
constexpr float kFullAmount = 50.0f;
constexpr float kAmplitude = 0.012f;  // displacement at kFullAmount
constexpr float kWavelength = 0.1f;
constexpr float kSpeed = 0.8f;    // per second
constexpr float kFalloff = 0.6f;  // distance where the wave has faded to 1/e

constexpr std::int32_t kOne = 1 << 16;  // one pixel in the grid's fixed point
// Shares of the grid's node rows when they are placed by several threads.
constexpr int kNodeShares = 8;
// A cell whose corners all move by less than this shows every pixel in place
// (a little under half a pixel, so the steps' rounding cannot tip one over).
constexpr std::int32_t kStill = kOne / 2 - kOne / 256;

// What a cell needs: nothing, its pixels copied, or copied with their
// sources kept inside the picture.
constexpr std::uint8_t kStillCell = 0;
constexpr std::uint8_t kInside = 1;
constexpr std::uint8_t kNearEdge = 2;

// Index of (i, j) in a grid `width` wide.
std::size_t at(int i, int j, int width) {
  return static_cast<std::size_t>(j) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(i);
}

}  // namespace

RippleWave::RippleWave(const RippleSettings& ripple, Vec2 center_pixel, float output_height) {
  const float height = std::max(output_height, 1.0f);
  center = center_pixel;
  amplitude = std::min(ripple.amount, kFullAmount) / kFullAmount * kAmplitude * height;
  wavelength = kWavelength * height;
  travelled = kSpeed * height * ripple.time_seconds;
  falloff = kFalloff * height;
}

float RippleWave::shift(float r) const {
  if (r <= 0.0f) return 0.0f;
  // Fades in over the first half wave so the centre stays put.
  const float t = std::clamp(r / (0.5f * wavelength), 0.0f, 1.0f);
  const float ease = t * t * (3.0f - 2.0f * t);
  const float phase = 2.0f * kPi * (r - travelled) / wavelength;
  return amplitude * std::sin(phase) * std::exp(-r / falloff) * ease;
}

void RippleMap::place_nodes(int j0, int j1) {
  for (int j = j0; j < j1; ++j) {
    for (int i = 0; i < nodes_x_; ++i) {
      // A node stands for the centre of pixel (i, j) * kCell.
      const float x = static_cast<float>(i * kCell) + 0.5f;
      const float y = static_cast<float>(j * kCell) + 0.5f;
      const Vec2 s = source_of(x, y);
      const auto n = at(i, j, nodes_x_);
      dx_[n] = static_cast<std::int32_t>(std::floor((s.x - x) * kOne + 0.5f));
      dy_[n] = static_cast<std::int32_t>(std::floor((s.y - y) * kOne + 0.5f));
    }
  }
}

void RippleMap::size_grid(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  nodes_x_ = (width_ + kCell - 1) / kCell + 1;
  nodes_y_ = (height_ + kCell - 1) / kCell + 1;
  const auto nodes = static_cast<std::size_t>(nodes_x_) * static_cast<std::size_t>(nodes_y_);
  dx_.resize(nodes);
  dy_.resize(nodes);
  moving_.resize(static_cast<std::size_t>(nodes_x_ - 1) * static_cast<std::size_t>(nodes_y_ - 1));
}

void RippleMap::set_reach(int rows) {
  reach_ = rows;
  ring_rows_ = 1;
  while (ring_rows_ < kCell + 2 * reach_ + 2) ring_rows_ *= 2;
}

void RippleMap::build(const RippleWave& wave, int width, int height, BandWorkers* workers) {
  center_ = wave.center;
  size_grid(width, height);

  // The farthest grid node from the centre bounds every distance asked for.
  float reach = 0.0f;
  for (const Vec2 corner :
       {Vec2{0, 0}, Vec2{static_cast<float>(nodes_x_ * kCell), 0},
        Vec2{0, static_cast<float>(nodes_y_ * kCell)},
        Vec2{static_cast<float>(nodes_x_ * kCell), static_cast<float>(nodes_y_ * kCell)}}) {
    reach = std::max(reach, (corner - center_).length());
  }
  const auto inverse_size = static_cast<std::size_t>(std::ceil(reach)) + 2;
  const auto forward_size =
      inverse_size + static_cast<std::size_t>(std::ceil(std::fabs(wave.amplitude))) + 2;
  forward_.resize(forward_size);
  for (std::size_t r = 0; r < forward_size; ++r) {
    const auto rf = static_cast<float>(r);
    forward_[r] = rf + wave.shift(rf);
  }
  inverse_.resize(inverse_size);
  std::size_t k = 0;
  for (std::size_t r = 0; r < inverse_size; ++r) {
    const auto rf = static_cast<float>(r);
    while (k + 2 < forward_size && forward_[k + 1] < rf) ++k;
    const float f0 = forward_[k], f1 = forward_[k + 1];
    const float t = f1 > f0 ? std::clamp((rf - f0) / (f1 - f0), 0.0f, 1.0f) : 0.0f;
    inverse_[r] = static_cast<float>(k) + t;
  }

  if (workers && workers->threads() > 1) {
    // A share of the node rows per thread: each node is its own.
    workers->run(
        [](void* self, int share) {
          auto* map = static_cast<RippleMap*>(self);
          const int shares = kNodeShares;
          map->place_nodes(map->nodes_y_ * share / shares, map->nodes_y_ * (share + 1) / shares);
        },
        this, kNodeShares);
  } else {
    place_nodes(0, nodes_y_);
  }
  const int cells_x = nodes_x_ - 1, cells_y = nodes_y_ - 1;
  moving_cells_ = 0;
  std::int32_t most_y = 0;
  for (const std::int32_t d : dy_) most_y = std::max(most_y, std::abs(d));
  max_rows_ = most_y / kOne + 1;
  const auto still = [&](int i, int j) {
    const auto n = at(i, j, nodes_x_);
    return std::abs(dx_[n]) < kStill && std::abs(dy_[n]) < kStill;
  };
  // Whether the sources of a cell's corners, and so of all its pixels, fall
  // inside the picture with a pixel to spare for the steps' rounding.
  const auto inside = [&](int i, int j) {
    const auto n = at(i, j, nodes_x_);
    const std::int64_t x = static_cast<std::int64_t>(i) * kCell * kOne + dx_[n];
    const std::int64_t y = static_cast<std::int64_t>(j) * kCell * kOne + dy_[n];
    return x >= kOne && y >= kOne && x < static_cast<std::int64_t>(width_ - 2) * kOne &&
           y < static_cast<std::int64_t>(height_ - 2) * kOne;
  };
  for (int j = 0; j < cells_y; ++j) {
    for (int i = 0; i < cells_x; ++i) {
      std::uint8_t kind = kStillCell;
      if (!(still(i, j) && still(i + 1, j) && still(i, j + 1) && still(i + 1, j + 1))) {
        kind = (i + 1) * kCell <= width_ && (j + 1) * kCell <= height_ && inside(i, j) &&
                       inside(i + 1, j) && inside(i, j + 1) && inside(i + 1, j + 1)
                   ? kInside
                   : kNearEdge;
        ++moving_cells_;
      }
      moving_[at(i, j, cells_x)] = kind;
    }
  }
}

float RippleMap::source_radius(float r) const {
  const float last = static_cast<float>(inverse_.size() - 1);
  const float at = std::clamp(r, 0.0f, last);
  const auto k = std::min(static_cast<std::size_t>(at), inverse_.size() - 2);
  const float t = at - static_cast<float>(k);
  return inverse_[k] + (inverse_[k + 1] - inverse_[k]) * t;
}

Vec2 RippleMap::source_of(float x, float y) const {
  const Vec2 d{x - center_.x, y - center_.y};
  const float r = d.length();
  if (r < 1e-3f) return {x, y};
  return center_ + d * (source_radius(r) / r);
}

void RippleMap::apply(std::uint32_t* pixels, int pitch, BandWorkers* workers) {
  if (moving_cells_ == 0) return;
  // The rows a band of cells reads lie within `reach` rows of it. They are
  // copied into a ring of rows ahead of the band, before it overwrites them:
  // read from there, the sources stay in the cache, where a full copy of the
  // picture would be fetched from memory row after row.
  set_reach(max_rows_ + 2);
  pixels_ = pixels;
  pitch_ = pitch;
  const int count = bands_for(workers ? workers->threads() : 1);
  size_bands(count);
  if (count == 1) {
    write(bands_[0]);
    return;
  }
  // Every band first keeps the rows beyond its edges it reads, which its
  // neighbours will overwrite; only then do all of them write.
  workers->run(
      [](void* self, int band) {
        auto* map = static_cast<RippleMap*>(self);
        map->keep_edges(map->bands_[static_cast<std::size_t>(band)]);
      },
      this, count);
  workers->run(
      [](void* self, int band) {
        auto* map = static_cast<RippleMap*>(self);
        map->write(map->bands_[static_cast<std::size_t>(band)]);
      },
      this, count);
}

int RippleMap::bands_for(int threads) const {
  // A band a thread, of several grid rows each, no thinner than what they
  // read beyond their edges, so that the copies the edges need stay small
  // beside them.
  const int min_cell_rows = std::max(4, (4 * reach_) / kCell);
  return std::clamp((nodes_y_ - 1) / min_cell_rows, 1, threads);
}

void RippleMap::size_bands(int count) {
  if (bands_.size() < static_cast<std::size_t>(count))
    bands_.resize(static_cast<std::size_t>(count));
  const int cells_y = nodes_y_ - 1;
  const auto ring_size = static_cast<std::size_t>(ring_rows_) * static_cast<std::size_t>(width_);
  const auto below_size = static_cast<std::size_t>(reach_) * static_cast<std::size_t>(width_);
  for (int k = 0; k < count; ++k) {
    Band& b = bands_[static_cast<std::size_t>(k)];
    b.first_cell_row = cells_y * k / count;
    b.end_cell_row = cells_y * (k + 1) / count;
    if (b.ring.size() < ring_size) b.ring.resize(ring_size);
    if (count > 1 && b.below.size() < below_size) b.below.resize(below_size);
  }
}

void RippleMap::prepare(int width, int height, BandWorkers& workers) {
  size_grid(width, height);
  // The strongest wave moves a pixel by at most its amplitude.
  const float amplitude = kAmplitude * static_cast<float>(height_);
  // Distances up to the grid's far corner from a centre anywhere on the output.
  const auto reach =
      static_cast<std::size_t>(std::ceil(
          std::hypot(static_cast<float>(nodes_x_ * kCell), static_cast<float>(nodes_y_ * kCell)) +
          amplitude)) +
      8;
  forward_.reserve(reach);
  inverse_.reserve(reach);
  set_reach(static_cast<int>(std::ceil(amplitude)) + 3);
  size_bands(bands_for(workers.threads()));
  moving_cells_ = 0;
  workers.start();
}

void RippleMap::keep_edges(Band& b) const {
  const auto row_bytes = static_cast<std::size_t>(width_) * sizeof(std::uint32_t);
  const int mask = ring_rows_ - 1;
  const int top = b.first_cell_row * kCell;
  // Rows above the band go where the ring keeps them as it starts.
  for (int y = std::max(0, top - reach_); y < top; ++y) {
    std::memcpy(b.ring.data() + static_cast<std::ptrdiff_t>(y & mask) * width_,
                pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_, row_bytes);
  }
  const int end = std::min(b.end_cell_row * kCell, height_);
  for (int y = end; y < std::min(height_, end + reach_); ++y) {
    std::memcpy(b.below.data() + static_cast<std::ptrdiff_t>(y - end) * width_,
                pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_, row_bytes);
  }
}

void RippleMap::write(Band& b) const {
  std::uint32_t* const pixels = pixels_;
  const int pitch = pitch_, reach = reach_;
  const int cells_x = nodes_x_ - 1;
  const int last_x = width_ - 1, last_y = height_ - 1;
  const int mask = ring_rows_ - 1;
  const auto row_bytes = static_cast<std::size_t>(width_) * sizeof(std::uint32_t);
  const int top = b.first_cell_row * kCell;
  const int end = std::min(b.end_cell_row * kCell, height_);
  // The rows above the band are in the ring already (or there are none),
  // and those after it were kept apart, as the band below writes them.
  int copied = top;  // rows of the picture in the ring so far
  const auto ring_row = [&](int y) {
    return b.ring.data() + static_cast<std::ptrdiff_t>(y & mask) * width_;
  };
  for (int j = b.first_cell_row; j < b.end_cell_row; ++j) {
    const int y_begin = j * kCell, y_end = std::min(y_begin + kCell, height_);
    for (const int need = std::min(height_, y_end + reach); copied < need; ++copied) {
      const std::uint32_t* from =
          copied < end ? pixels + static_cast<std::ptrdiff_t>(copied) * pitch
                       : b.below.data() + static_cast<std::ptrdiff_t>(copied - end) * width_;
      std::memcpy(ring_row(copied), from, row_bytes);
    }
    const std::uint8_t* moving = moving_.data() + static_cast<std::ptrdiff_t>(j) * cells_x;
    const std::int32_t* top_x = dx_.data() + static_cast<std::ptrdiff_t>(j) * nodes_x_;
    const std::int32_t* top_y = dy_.data() + static_cast<std::ptrdiff_t>(j) * nodes_x_;
    const std::int32_t* bottom_x = top_x + nodes_x_;
    const std::int32_t* bottom_y = top_y + nodes_x_;
    for (int y = y_begin; y < y_end; ++y) {
      const int t = y - y_begin;
      std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
      for (int i = 0; i < cells_x; ++i) {
        if (moving[i] == kStillCell) continue;
        // The cell's left and right edges at this row, then steps across.
        const std::int32_t lx = top_x[i] + (bottom_x[i] - top_x[i]) * t / kCell;
        const std::int32_t ly = top_y[i] + (bottom_y[i] - top_y[i]) * t / kCell;
        const std::int32_t rx = top_x[i + 1] + (bottom_x[i + 1] - top_x[i + 1]) * t / kCell;
        const std::int32_t ry = top_y[i + 1] + (bottom_y[i + 1] - top_y[i + 1]) * t / kCell;
        const std::int32_t step_x = (rx - lx) / kCell, step_y = (ry - ly) / kCell;
        std::int32_t ax = lx + kOne / 2, ay = ly + kOne / 2;
        const int x0 = i * kCell, x1 = std::min(x0 + kCell, width_);
        if (moving[i] == kInside) {
          // Every source of the cell lies inside the picture: no clamping.
          // Mostly the span reads from one row, often as one straight run.
          const int n = x1 - x0;
          if ((ay >> 16) == ((ay + step_y * (n - 1)) >> 16)) {
            const std::uint32_t* from = ring_row(y + (ay >> 16));
            if ((ax >> 16) == ((ax + step_x * (n - 1)) >> 16)) {
              std::memcpy(row + x0, from + x0 + (ax >> 16), static_cast<std::size_t>(n) * 4);
              continue;
            }
            for (int x = x0; x < x1; ++x) {
              row[x] = from[x + (ax >> 16)];
              ax += step_x;
            }
            continue;
          }
          for (int x = x0; x < x1; ++x) {
            row[x] = ring_row(y + (ay >> 16))[x + (ax >> 16)];
            ax += step_x;
            ay += step_y;
          }
          continue;
        }
        for (int x = x0; x < x1; ++x) {
          const int sx = std::clamp(x + (ax >> 16), 0, last_x);
          const int sy = std::clamp(y + (ay >> 16), 0, last_y);
          row[x] = ring_row(sy)[sx];
          ax += step_x;
          ay += step_y;
        }
      }
    }
  }
}

}  // namespace engine::render
