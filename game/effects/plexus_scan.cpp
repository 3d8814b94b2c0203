#include "game/effects/plexus_scan.h"

#include <algorithm>
#include <cmath>

namespace plexus {

namespace {

float distance_sqr(const engine::Particle& a, const engine::Particle& b) {
  return (a.position - b.position).sqr_length();
}

// The life influence of a near pair; false when the life rule ends i's pairing.
bool life_of(const engine::Particle& p1, const engine::Particle& p2, bool kills, float& life) {
  life = std::min(p2.remaining_lifetime / p2.start_lifetime,
                  p1.remaining_lifetime / p1.start_lifetime);
  if (kills) {
    life = 2.0f * life - 1.0f;
    if (life <= 0.0f) return false;
  }
  return true;
}

}  // namespace

ScanResult scan_plain(std::span<const engine::Particle> particles, const ScanSettings& settings,
                      std::vector<PairLine>& lines) {
  lines.clear();
  const int n = static_cast<int>(particles.size());
  const float max_sqr = settings.max_distance * settings.max_distance;
  for (int i = 0; i < n; ++i) {
    const engine::Particle& p1 = particles[static_cast<std::size_t>(i)];
    if (i + 1 >= n) break;
    for (int j = i + 1; j < n; ++j) {
      if (static_cast<std::int64_t>(lines.size()) > settings.max_lines) return {true};
      const engine::Particle& p2 = particles[static_cast<std::size_t>(j)];
      const float d = distance_sqr(p1, p2);
      if (d <= max_sqr) {
        float life = 0.0f;
        if (!life_of(p1, p2, settings.remaining_life_kills, life)) break;
        lines.push_back({i, j, d, life});
      }
    }
  }
  return {false};
}

ScanResult GridScan::run(std::span<const engine::Particle> particles, const ScanSettings& settings,
                         std::vector<PairLine>& lines) {
  lines.clear();
  const std::size_t n = particles.size();
  if (n < 2) return {false};
  // The limit is tested before the first pair too.
  if (settings.max_lines < 0) return {true};

  float min_x = particles[0].position.x, max_x = min_x;
  float min_y = particles[0].position.y, max_y = min_y;
  bool finite = true;
  for (const engine::Particle& p : particles) {
    finite = finite && std::isfinite(p.position.x) && std::isfinite(p.position.y);
    min_x = std::min(min_x, p.position.x);
    max_x = std::max(max_x, p.position.x);
    min_y = std::min(min_y, p.position.y);
    max_y = std::max(max_y, p.position.y);
  }
  // A cell a hair wider than MaxDistance: a pair the distance test accepts
  // can then never lie two cells apart, whatever the rounding. Cells are
  // widened further while the particles would need more than a few per
  // particle; bigger cells only bring more candidates, never fewer.
  double cell = static_cast<double>(settings.max_distance) * (1.0 + 1e-4);
  const double span_x = static_cast<double>(max_x) - min_x;
  const double span_y = static_cast<double>(max_y) - min_y;
  if (!finite || !(cell > 0.0) || !std::isfinite(cell)) {
    return scan_plain(particles, settings, lines);
  }
  const double max_cells = 4.0 * static_cast<double>(n) + 64.0;
  while ((span_x / cell + 1.0) * (span_y / cell + 1.0) > max_cells) cell *= 2.0;
  const auto nx = static_cast<std::uint32_t>(span_x / cell) + 1u;
  const auto ny = static_cast<std::uint32_t>(span_y / cell) + 1u;
  const std::size_t cells = static_cast<std::size_t>(nx) * ny;

  // Counting sort of the particles by cell, in index order within each cell.
  cell_of_.resize(n);
  start_.assign(cells + 1, 0u);
  for (std::size_t k = 0; k < n; ++k) {
    const auto cx =
        std::min(nx - 1u, static_cast<std::uint32_t>((particles[k].position.x - min_x) / cell));
    const auto cy =
        std::min(ny - 1u, static_cast<std::uint32_t>((particles[k].position.y - min_y) / cell));
    cell_of_[k] = cy * nx + cx;
    ++start_[cell_of_[k] + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
  cursor_.assign(start_.begin(), start_.end() - 1);
  order_.resize(n);
  for (std::size_t k = 0; k < n; ++k)
    order_[cursor_[cell_of_[k]]++] = static_cast<std::uint32_t>(k);
  std::copy(start_.begin(), start_.end() - 1, cursor_.begin());

  const float max_sqr = settings.max_distance * settings.max_distance;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const engine::Particle& p1 = particles[i];
    const std::uint32_t cx = cell_of_[i] % nx, cy = cell_of_[i] / nx;
    candidates_.clear();
    for (std::uint32_t y = cy > 0 ? cy - 1 : 0; y <= std::min(cy + 1, ny - 1); ++y) {
      for (std::uint32_t x = cx > 0 ? cx - 1 : 0; x <= std::min(cx + 1, nx - 1); ++x) {
        const std::uint32_t c = y * nx + x;
        std::uint32_t& at = cursor_[c];
        const std::uint32_t end = start_[c + 1];
        while (at < end && order_[at] <= i) ++at;
        candidates_.insert(candidates_.end(), order_.begin() + at, order_.begin() + end);
      }
    }
    std::sort(candidates_.begin(), candidates_.end());
    for (const std::uint32_t j : candidates_) {
      const engine::Particle& p2 = particles[j];
      const float d = distance_sqr(p1, p2);
      if (d > max_sqr) continue;
      float life = 0.0f;
      if (!life_of(p1, p2, settings.remaining_life_kills, life)) break;
      lines.push_back({static_cast<int>(i), static_cast<int>(j), d, life});
      // The plain scan tests the limit before the pair after this one, near
      // or far; only the very last pair has none after it.
      if (static_cast<std::int64_t>(lines.size()) > settings.max_lines &&
          !(i == n - 2 && j == n - 1)) {
        return {true};
      }
    }
  }
  return {false};
}

}  // namespace plexus
