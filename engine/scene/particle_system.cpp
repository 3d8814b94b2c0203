/*
 * Advances a particle effect in time steps: simulate() ages and moves the live particles, drops
 * the dead, then adds new ones from timed bursts and a steady rate. update() runs one step per
 * frame, and start() runs many at once to prewarm. Emission by burst, by rate or by emit() ends in
 * emit_one(), which enforces the maximum and draws from rng_, seeded in awake(). Colour and size
 * over life are not stored but derived from the remaining lifetime when asked for.
 */
#include "engine/scene/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/runtime/engine.h"

namespace engine {

namespace {

// Equal bounds take no number from the generator, so widening a fixed range shifts all later draws
// for the same seed.
float draw(Random& rng, ParticleRange r) {
  return r.min == r.max ? r.min : rng.range(r.min, r.max);
}

}  // namespace

void ParticleSystem::reserve() {
  const auto cap = static_cast<std::size_t>(std::max(0, main.max_particles));
  if (particles_.capacity() < cap) particles_.reserve(cap);
}

void ParticleSystem::awake() {
  std::uint64_t seed = main.random_seed;
  if (seed == 0) {
    const ObjectId id = object().id();
    // Generation and index fill separate halves of the 64 bits, and multiplying by an odd constant
    // keeps different ids different.
    seed = (static_cast<std::uint64_t>(id.generation) << 32 | id.index) * 0x9E3779B97F4A7C15ULL ^
           engine().clock().frame_count();
  }
  rng_.seed(seed);
  reserve();
  if (main.play_on_awake) play();
}

void ParticleSystem::start() {
  if (!main.prewarm || !main.looping || prewarmed_) return;
  prewarmed_ = true;
  // As if the system had already run for the longest lifetime.
  constexpr float kStep = 1.0f / 30.0f;
  // A longest lifetime of 5 seconds gives about 150 steps; they emit only if the system is already
  // playing.
  for (float t = 0.0f; t < main.start_lifetime.max; t += kStep) simulate(kStep);
}

// Cycle time, carry and next burst stay as they are, so emission resumes where it stopped; clear()
// rewinds them.
void ParticleSystem::play() {
  playing_ = true;
}

void ParticleSystem::stop() {
  playing_ = false;
}

void ParticleSystem::clear() {
  particles_.clear();
  cycle_time_ = 0.0f;
  emit_carry_ = 0.0f;
  next_burst_ = 0;
}

void ParticleSystem::emit(int count) {
  reserve();
  for (int k = 0; k < count; ++k) emit_one();
}

int ParticleSystem::get_particles(std::span<Particle> out) const {
  const std::size_t n = std::min(out.size(), particles_.size());
  std::copy_n(particles_.begin(), n, out.begin());
  return static_cast<int>(n);
}

// `ps` must not view this system's own particles(), because assign() may not read from the vector
// it is filling.
void ParticleSystem::set_particles(std::span<const Particle> ps) {
  reserve();
  const auto n = std::min(ps.size(), static_cast<std::size_t>(std::max(0, main.max_particles)));
  particles_.assign(ps.begin(), ps.begin() + static_cast<std::ptrdiff_t>(n));
}

void ParticleSystem::emit_one() {
  if (static_cast<int>(particles_.size()) >= main.max_particles) return;
  Random& rng = rng_;
  Vec2 offset{};
  switch (shape.shape) {
    case Shape::Point:
      break;
    case Shape::Circle: {
      // The square root spreads particles evenly over the area: a draw of 0.25 with radius 2 gives
      // r = 1, and that inner circle holds a quarter of the area.
      const float r = shape.radius * std::sqrt(rng.range(0.0f, 1.0f));
      offset = rotate({r, 0.0f}, rng.range(0.0f, 360.0f));
      break;
    }
    case Shape::Box:
      offset = {rng.range(-0.5f, 0.5f) * shape.box.x, rng.range(-0.5f, 0.5f) * shape.box.y};
      break;
  }
  Vec2 dir{0.0f, 1.0f};
  if (shape.random_direction) {
    dir = rotate({1.0f, 0.0f}, rng.range(0.0f, 360.0f));
  } else if (const float len = offset.length(); len > 0.0f) {
    dir = offset / len;
  }
  const float speed = draw(rng, main.start_speed);
  Vec2 velocity = dir * speed;
  if (main.simulation_space == Space::World) {
    offset = transform().transform_point(offset);
    // Velocity is rotated but not moved or scaled, so the object's scale leaves the speed alone.
    velocity = rotate(velocity, transform().rotation());
  }
  Particle p;
  p.position = Vec3(offset);
  p.velocity = Vec3(velocity);
  p.start_lifetime = draw(rng, main.start_lifetime);
  p.remaining_lifetime = p.start_lifetime;
  p.start_size = draw(rng, main.start_size);
  p.start_color = main.start_color;
  particles_.push_back(p);
}

void ParticleSystem::simulate(float dt) {
  if (dt <= 0.0f) return;
  // Age and move what is alive; the dead leave without disturbing the order.
  const float keep = std::max(0.0f, 1.0f - main.drag * dt);
  for (Particle& p : particles_) {
    p.remaining_lifetime -= dt;
    p.velocity *= keep;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.remaining_lifetime <= 0.0f; });

  if (!playing_) return;
  reserve();
  cycle_time_ += dt;
  // Without a positive duration each step counts as one cycle; subtracting 0 below would never end
  // the loop.
  const float duration = main.duration > 0.0f ? main.duration : dt;
  for (;;) {
    // Bursts are listed in time order.
    while (next_burst_ < emission.bursts.size() &&
           emission.bursts[next_burst_].time <= std::min(cycle_time_, duration)) {
      for (int k = 0; k < emission.bursts[next_burst_].count; ++k) emit_one();
      ++next_burst_;
    }
    if (cycle_time_ < duration) break;
    if (!main.looping) {
      playing_ = false;
      break;
    }
    // The overshoot is carried over: with duration 5 and cycle time 5.1, the bursts up to 5 fire,
    // the time becomes 0.1, and the next pass fires a burst listed at 0 in the same step.
    cycle_time_ -= duration;
    next_burst_ = 0;
  }
  if (!playing_) return;
  // Fractions wait for later steps: rate 10 and dt 0.25 add 2.5, so two particles appear and 0.5
  // stays, and the next step emits three.
  emit_carry_ += emission.rate_over_time * dt;
  if (emit_carry_ >= 1.0f) {
    const float whole = std::floor(emit_carry_);
    emit_carry_ -= whole;
    for (int k = 0; k < static_cast<int>(whole); ++k) emit_one();
  }
}

void ParticleSystem::update() {
  const Clock& clock = engine().clock();
  simulate(main.use_unscaled_time ? clock.unscaled_delta() : clock.delta());
  if (main.stop_action == StopAction::Destroy && !is_alive()) world().destroy(object());
}

Color ParticleSystem::current_color(const Particle& p) const {
  if (!over_life.enabled) return p.start_color;
  const float u = p.start_lifetime > 0.0f ? 1.0f - p.remaining_lifetime / p.start_lifetime : 1.0f;
  return p.start_color * lerp(over_life.color_start, over_life.color_end, u);
}

float ParticleSystem::current_size(const Particle& p) const {
  if (!over_life.enabled) return p.start_size;
  const float u = p.start_lifetime > 0.0f ? 1.0f - p.remaining_lifetime / p.start_lifetime : 1.0f;
  return p.start_size * (over_life.size_start + (over_life.size_end - over_life.size_start) * u);
}

ParticleSystem* ParticleSystemRenderer::system() const {
  return object().get<ParticleSystem>();
}

}  // namespace engine
