/*
 * Drives particle systems through engine frames or direct simulate calls and checks their counts,
 * order, lifetimes and memory use. The fixture gives all particles of a system the same lifetime,
 * so age follows emission order and the expected counts can be worked out from rate and time.
 */
#include "engine/scene/particle_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/world.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::ParticleSystem;

class ParticleSystemTest : public testing_support::EngineFixture {
 protected:
  ParticleSystem& make(float rate, float life, int max = 1000) {
    engine::GameObject& o = engine.world().create("ps");
    auto& ps = o.add<ParticleSystem>();
    ps.main.start_lifetime = {life, life};
    ps.main.start_speed = {1.0f, 1.0f};
    ps.main.max_particles = max;
    ps.emission.rate_over_time = rate;
    return ps;
  }
};

TEST_F(ParticleSystemTest, EmitsOnGameTimeAndKeepsEmissionOrder) {
  ParticleSystem& ps = make(10.0f, 1.0f);
  // Ten a second means one every 0.1 seconds. Stopping at 0.55 stays clear of the moments when the
  // fifth and sixth are due.
  advance(0.55);
  EXPECT_EQ(ps.particle_count(), 5);
  const auto live = ps.particles();
  for (std::size_t k = 1; k < live.size(); ++k) {
    // The first emitted is the oldest.
    EXPECT_LT(live[k - 1].remaining_lifetime, live[k].remaining_lifetime);
    EXPECT_EQ(live[k].start_lifetime, 1.0f);
  }
  // The buffer is smaller than the five live particles, so only the three oldest are copied.
  std::vector<engine::Particle> out(3);
  ASSERT_EQ(ps.get_particles(out), 3);
  EXPECT_EQ(out[0].remaining_lifetime, live[0].remaining_lifetime);
  EXPECT_EQ(out[2].remaining_lifetime, live[2].remaining_lifetime);

  // A second later the first ones have died and as many have come.
  advance(1.0);
  // Rate times lifetime gives about 10 alive, and one either way allows for frame timing.
  EXPECT_GE(ps.particle_count(), 9);
  EXPECT_LE(ps.particle_count(), 11);

  // Frozen game: nothing moves, ages or comes.
  const std::vector<engine::Particle> before(ps.particles().begin(), ps.particles().end());
  engine.clock().set_time_scale(0.0f);
  advance(0.5);
  ASSERT_EQ(ps.particle_count(), static_cast<int>(before.size()));
  EXPECT_EQ(ps.particles()[0].position, before[0].position);
  EXPECT_EQ(ps.particles()[0].remaining_lifetime, before[0].remaining_lifetime);

  // A system on real time plays on.
  ps.main.use_unscaled_time = true;
  advance(0.2);
  EXPECT_NE(ps.particles()[0].position, before[0].position);
}

TEST_F(ParticleSystemTest, BurstsStopAtTheMaximumAndAFinishedSystemCanRemoveItself) {
  ParticleSystem& ps = make(0.0f, 0.3f, 20);
  ps.main.looping = false;
  ps.main.duration = 0.1f;
  ps.main.stop_action = ParticleSystem::StopAction::Destroy;
  ps.emission.bursts = {{0.0f, 50}};
  // The system is destroyed with its object, so the end of the test asks this reference and no
  // longer touches ps.
  engine::ObjectRef o = ps.object();
  frame();
  EXPECT_EQ(ps.particle_count(), 20);
  // Now past the 0.1 second duration but not the 0.3 second lifetime: emission is over and the
  // particles remain. Another 0.2 seconds outlasts them and triggers the stop action.
  advance(0.2);
  ASSERT_TRUE(o);
  EXPECT_FALSE(ps.is_playing());
  EXPECT_EQ(ps.particle_count(), 20);  // they run out their lives
  advance(0.2);
  EXPECT_FALSE(o);
}

TEST_F(ParticleSystemTest, AWarmSystemAllocatesNothingPerStep) {
  ParticleSystem& ps = make(400.0f, 0.5f, 150);
  ps.emission.bursts = {{0.0f, 30}, {0.2f, 30}};
  ps.main.drag = 0.5f;
  // Ten steps cover about 0.17 seconds, so the burst at 0.2 falls in the counted part and must
  // find its storage ready.
  for (int k = 0; k < 10; ++k) ps.simulate(1.0f / 60.0f);
  testing_support::AllocationCounter counter;
  for (int k = 0; k < 200; ++k) ps.simulate(1.0f / 60.0f);
  EXPECT_EQ(counter.count(), 0u);
  // 400 a second living 0.5 seconds would keep 200 alive, so the maximum of 150 holds.
  EXPECT_EQ(ps.particle_count(), 150);
}

}  // namespace
