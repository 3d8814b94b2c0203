#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/scene/particle_system.h"

// The pair scan of the particle web: which pairs of live particles get a line
// in a frame, in drawing order. Two scans give the same lines in the same
// order: the plain one looks at every pair, the grid one only at the pairs a
// grid of MaxDistance cells can bring near, visited in the same order, so the
// line limit and the life rule stop on the same pair.
namespace plexus {

struct ScanSettings {
  float max_distance = 1.0f;
  int max_lines = 300;
  bool remaining_life_kills = true;
};

// One line: the pair, its squared distance and the life influence (the
// smaller remaining-life fraction, remapped by the life rule when it is on).
struct PairLine {
  int i = 0;
  int j = 0;
  float distance_sqr = 0.0f;
  float life_influence = 0.0f;
  bool operator==(const PairLine&) const = default;
};

struct ScanResult {
  // True when the line limit ended the frame's work: the lines not drawn this
  // frame are then left as they were.
  bool cut_short = false;
};

// Every pair (i, j), i < j, in order. Before each pair: more than max_lines
// lines already ends the scan. A pair no farther apart than max_distance gets
// a line unless the life rule fails, which ends the pairing of i.
ScanResult scan_plain(std::span<const engine::Particle> particles, const ScanSettings& settings,
                      std::vector<PairLine>& lines);

// The same lines from a uniform grid: the candidate partners of i come from
// its own and the eight neighbouring cells, visited in increasing j. Keeps its
// buffers, so a warm scan allocates nothing.
class GridScan {
 public:
  ScanResult run(std::span<const engine::Particle> particles, const ScanSettings& settings,
                 std::vector<PairLine>& lines);

 private:
  std::vector<std::uint32_t> cell_of_;  // cell of each particle
  std::vector<std::uint32_t> start_;    // first entry of each cell in `order_`, one past the end
  std::vector<std::uint32_t> cursor_;   // first entry of each cell not yet passed by i
  std::vector<std::uint32_t> order_;    // particle indices by cell, increasing within a cell
  std::vector<std::uint32_t> candidates_;
};

}  // namespace plexus
