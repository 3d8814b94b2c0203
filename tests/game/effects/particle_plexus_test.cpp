#include "game/effects/particle_plexus.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/core/world.h"
#include "game/effects/plexus_scan.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Particle;
using engine::Vec3;

Particle at(Vec3 p, float remaining = 1.0f, float start = 1.0f) {
  Particle q;
  q.position = p;
  q.remaining_lifetime = remaining;
  q.start_lifetime = start;
  return q;
}

// A web on an emitter that emits nothing by itself: the tests place the
// particles. Lines are straight unless a test asks for more points.
class PlexusTest : public testing_support::EngineFixture {
 protected:
  PlexusTest() {
    engine::World& w = engine.world();
    w.begin_build();
    engine::GameObject& o = w.create("web");
    system = &o.add<engine::ParticleSystem>();
    system->emission.rate_over_time = 0.0f;
    system->main.start_speed = {0.0f, 0.0f};
    system->main.max_particles = 2000;
    engine::GameObject& t = w.create("line", &o);
    t.set_active(false);
    tmpl = &t.add<engine::LineRenderer>();
    tmpl->width_multiplier = 0.2f;
    plexus = &o.add<ParticlePlexus>();
    plexus->MaxDistance = 2.0f;
    plexus->lineRendererTemplate = tmpl;
    w.end_build();
  }
  // Replaces the live particles by `ps`, in this order, then runs a frame.
  void run(const std::vector<Particle>& ps) {
    system->set_particles(ps);
    engine.clock().set_time_scale(0.0f);  // the particles stay as placed
    frame();
  }
  int enabled_lines() const {
    int n = 0;
    for (const auto& l : plexus->lineRenderers) n += l->enabled ? 1 : 0;
    return n;
  }

  engine::ParticleSystem* system = nullptr;
  engine::LineRenderer* tmpl = nullptr;
  ParticlePlexus* plexus = nullptr;
};

TEST_F(PlexusTest, TakesItsSystemAndDrawsAFadingLinePerNearPair) {
  EXPECT_EQ(plexus->particleSystem.get(), system);
  EXPECT_EQ(plexus->particleSystemMainModule, &system->main);

  // Full life: the life rule gives 2 * 1 - 1 = 1. Exactly MaxDistance apart: width 0.
  run({at({0, 0, 0}), at({1, 0, 0}), at({2, 0, 0}), at({9, 9, 0})});
  ASSERT_EQ(plexus->lineRenderers.size(), 3u);
  EXPECT_EQ(plexus->particles.size(), 2000u);
  const auto& lines = plexus->lineRenderers;
  // Pairs (0,1) at 1, (0,2) at 2 (the limit), (1,2) at 1.
  EXPECT_FLOAT_EQ(lines[0]->width_multiplier, 0.75f * 0.2f);
  EXPECT_EQ(lines[1]->width_multiplier, 0.0f);
  EXPECT_FLOAT_EQ(lines[2]->width_multiplier, 0.75f * 0.2f);
  EXPECT_EQ(lines[0]->get_position(0), Vec3(0, 0, 0));
  EXPECT_EQ(lines[0]->get_position(1), Vec3(1, 0, 0));
  EXPECT_EQ(lines[1]->get_position(1), Vec3(2, 0, 0));
  EXPECT_EQ(lines[0]->object().transform().parent(), &plexus->object().transform());

  // Half-life particles: the rule gives 0 and the pair gets no line; with the
  // rule off the fraction itself narrows the line.
  plexus->remainingLifeKills = false;
  run({at({0, 0, 0}, 0.5f), at({1, 0, 0}, 0.8f)});
  EXPECT_EQ(enabled_lines(), 1);
  EXPECT_FLOAT_EQ(lines[0]->width_multiplier, 0.5f * 0.75f * 0.2f);
  plexus->remainingLifeInfluenceWidth = false;
  run({at({0, 0, 0}, 0.5f), at({1, 0, 0}, 0.8f)});
  EXPECT_FLOAT_EQ(lines[0]->width_multiplier, 0.75f * 0.2f);

  // One particle or none: every pooled line goes off, the pool stays.
  for (const auto& ps : {std::vector<Particle>{at({0, 0, 0})}, std::vector<Particle>{}}) {
    run({at({0, 0, 0}), at({1, 0, 0}), at({0, 1, 0})});
    EXPECT_EQ(enabled_lines(), 3);
    run(ps);
    EXPECT_EQ(enabled_lines(), 0);
    EXPECT_EQ(plexus->lineRenderers.size(), 3u);
  }
}

TEST_F(PlexusTest, TheFirstFailingNearPartnerEndsThePairingOfI) {
  // Particle 1 is near 0 but has less than half its life left; particle 2 is
  // near 0 and young, yet gets no line from 0. A far partner before it
  // does not end anything.
  run({at({0, 0, 0}), at({50, 0, 0}), at({1, 0, 0}, 0.4f), at({0, 1, 0}), at({0.5f, 0.5f, 0})});
  std::vector<std::pair<int, int>> got;
  for (const auto& l : plexus->lineRenderers) {
    if (!l->enabled) continue;
    const Vec3 a = l->get_position(0), b = l->get_position(1);
    got.emplace_back(static_cast<int>(a.x * 10 + a.y * 100),
                     static_cast<int>(b.x * 10 + b.y * 100));
  }
  // Lines only from particle 3 (0,1) to 4 (0.5,0.5): row 0 stopped at 2, row 2 is old itself.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::make_pair(100, 55));
}

TEST_F(PlexusTest, AtMostMaxLinesPlusOneAndThePoolNeverHoldsMore) {
  // 40 particles on one spot: 780 near pairs.
  std::vector<Particle> crowd(40, at({0, 0, 0}));
  run(crowd);
  EXPECT_EQ(plexus->lineRenderers.size(), 301u);
  EXPECT_EQ(enabled_lines(), 301);
  run(crowd);
  EXPECT_EQ(plexus->lineRenderers.size(), 301u);

  // Cut short by the limit, a frame leaves the lines it did not reach alone.
  plexus->maxLines = 4;
  run(crowd);
  EXPECT_EQ(enabled_lines(), 301);
  run({});
  EXPECT_EQ(enabled_lines(), 0);
}

TEST_F(PlexusTest, InnerPointsJitterAlongTheLineAtKOverM) {
  plexus->lrVertexCount = 4;
  plexus->lrVertexNoise = 0.0f;
  run({at({0, 0, 0}), at({1.6f, 0, 0})});
  const auto& line = plexus->lineRenderers[0];
  ASSERT_EQ(line->position_count(), 4);
  EXPECT_FLOAT_EQ(line->get_position(1).x, 0.4f);  // 1/4, not 1/3
  EXPECT_FLOAT_EQ(line->get_position(2).x, 0.8f);
  EXPECT_EQ(line->get_position(3), Vec3(1.6f, 0, 0));

  // The noise grows with the distance: amplitude distance² / MaxDistance².
  plexus->lrVertexNoise = 0.3f;
  run({at({0, 0, 0}), at({1.6f, 0, 0})});
  const float a = 1.6f * 1.6f / 4.0f * 0.3f;
  for (int k = 1; k <= 2; ++k) {
    const Vec3 p = line->get_position(k);
    EXPECT_LE(std::abs(p.y), a + 1e-6f);
    EXPECT_LE(std::abs(p.z), a + 1e-6f);
  }
  EXPECT_NE(line->get_position(1).y, 0.0f);
}

TEST_F(PlexusTest, AFrameNotDrawnMakesNoLinesUntilAskedAndThenTheSame) {
  const std::vector<Particle> ps = {at({0, 0, 0}), at({1, 0, 0}), at({0, 1.5f, 0}), at({5, 5, 0})};
  run(ps);
  std::vector<std::pair<engine::Vec3, engine::Vec3>> drawn;
  for (const auto& l : plexus->lineRenderers)
    if (l->enabled) drawn.emplace_back(l->positions().front(), l->positions().back());
  ASSERT_EQ(drawn.size(), 3u);

  engine.set_frames_drawn(false);
  run({at({0, 0, 0}), at({1, 0, 0})});  // one pair now: the lines are left as they were
  EXPECT_EQ(enabled_lines(), 3);
  plexus->refresh();
  EXPECT_EQ(enabled_lines(), 1);
  run(ps);
  plexus->refresh();
  std::vector<std::pair<engine::Vec3, engine::Vec3>> caught_up;
  for (const auto& l : plexus->lineRenderers)
    if (l->enabled) caught_up.emplace_back(l->positions().front(), l->positions().back());
  EXPECT_EQ(caught_up, drawn);
  const std::size_t pool = plexus->lineRenderers.size();
  plexus->refresh();  // already current: nothing made again
  EXPECT_EQ(plexus->lineRenderers.size(), pool);
}

TEST(PlexusScan, TheGridGivesThePlainScansLinesInTheSameOrder) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  plexus::GridScan grid;
  std::vector<plexus::PairLine> plain_lines, grid_lines;
  int cut = 0, lined = 0;
  // Small crowds on one spot against every limit: the last line can fall on
  // the very last pair, which leaves nothing after it to stop at.
  for (int n = 0; n <= 6; ++n) {
    const std::vector<Particle> ps(static_cast<std::size_t>(n), at({1, 1, 0}));
    for (int limit = -1; limit <= 16; ++limit) {
      const plexus::ScanSettings s{1.0f, limit, true};
      SCOPED_TRACE(testing::Message() << "crowd of " << n << " limit " << limit);
      const bool plain_cut = plexus::scan_plain(ps, s, plain_lines).cut_short;
      ASSERT_EQ(grid.run(ps, s, grid_lines).cut_short, plain_cut);
      ASSERT_EQ(grid_lines, plain_lines);
    }
  }
  for (int trial = 0; trial < 400; ++trial) {
    const int n = static_cast<int>(unit(rng) * 400.0f);
    const float extent = 1.0f + unit(rng) * 30.0f;
    plexus::ScanSettings s;
    s.max_distance = 0.2f + unit(rng) * 3.0f;
    s.max_lines = trial % 3 == 0 ? static_cast<int>(unit(rng) * 40.0f) - 1 : 300;
    s.remaining_life_kills = trial % 4 != 0;
    std::vector<Particle> ps;
    for (int k = 0; k < n; ++k) {
      // Some particles share a spot, some sit exactly MaxDistance apart.
      Vec3 p{unit(rng) * extent, unit(rng) * extent, unit(rng) - 0.5f};
      if (k > 0 && unit(rng) < 0.05f) p = ps.back().position;
      if (k > 0 && unit(rng) < 0.05f) p = ps.back().position + Vec3(s.max_distance, 0, 0);
      const float start = 0.5f + unit(rng) * 4.0f;
      ps.push_back(at(p, start * unit(rng), start));
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial << " n=" << n);
    const bool plain_cut = plexus::scan_plain(ps, s, plain_lines).cut_short;
    const bool grid_cut = grid.run(ps, s, grid_lines).cut_short;
    ASSERT_EQ(grid_cut, plain_cut);
    ASSERT_EQ(grid_lines, plain_lines);
    cut += plain_cut ? 1 : 0;
    lined += plain_lines.empty() ? 0 : 1;
  }
  // The sets reach both stopping rules and plenty of lines.
  EXPECT_GT(cut, 50);
  EXPECT_GT(lined, 200);
}

}  // namespace
