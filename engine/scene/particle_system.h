#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/scene/components.h"

namespace engine {

// One live particle. Positions are in the system's simulation space.
struct Particle {
  Vec3 position;
  Vec3 velocity;
  float remaining_lifetime = 0.0f;
  float start_lifetime = 0.0f;
  float start_size = 0.0f;
  Color start_color = Color::white();
};

// A closed range a value is drawn from uniformly for each new particle.
struct ParticleRange {
  float min = 1.0f;
  float max = 1.0f;
};

// Emits, moves and ages particles on game time (or on real time when asked,
// for effects that must play on while the game is frozen). The live particles
// stay in the order they were emitted. Once the particle storage has grown to
// `main.max_particles`, a step allocates nothing.
//
// Drawing is a ParticleSystemRenderer on the same object.
class ParticleSystem : public Behaviour {
 public:
  enum class Space { Local, World };
  enum class Shape { Point, Circle, Box };
  enum class StopAction { None, Destroy };

  // The system's main settings.
  struct MainModule {
    float duration = 5.0f;  // one emission cycle, in seconds
    bool looping = true;
    bool prewarm = false;  // a looping system starts as if it had run a whole lifetime
    bool play_on_awake = true;
    bool use_unscaled_time = false;
    ParticleRange start_lifetime{5.0f, 5.0f};
    ParticleRange start_speed{5.0f, 5.0f};
    ParticleRange start_size{1.0f, 1.0f};
    Color start_color = Color::white();
    Space simulation_space = Space::Local;
    int max_particles = 1000;
    float drag = 0.0f;                          // share of the speed lost per second
    StopAction stop_action = StopAction::None;  // when a finished system has no particle left
    // The system draws from its own random numbers, never the engine's, so
    // effects leave the game's sequence alone; 0 picks a seed from the object
    // and the frame it was made in (still repeatable run to run).
    std::uint64_t random_seed = 0;
  };
  struct Burst {
    float time = 0.0f;  // seconds into the cycle
    int count = 0;
  };
  struct EmissionModule {
    float rate_over_time = 10.0f;  // particles per second
    std::vector<Burst> bursts;
  };
  struct ShapeModule {
    Shape shape = Shape::Circle;
    float radius = 1.0f;           // Circle: new particles start inside it
    Vec2 box{1.0f, 1.0f};          // Box: full width and height
    bool random_direction = true;  // otherwise away from the centre (a Point flies along +y)
  };
  // Colour and size over a particle's life, multiplied with its start values:
  // the start factors at birth, the end factors at death.
  struct OverLifeModule {
    bool enabled = false;
    Color color_start = Color::white();
    Color color_end = Color::white();
    float size_start = 1.0f;
    float size_end = 1.0f;
  };

  MainModule main;
  EmissionModule emission;
  ShapeModule shape;
  OverLifeModule over_life;

  void play();
  // Ends emission; live particles run out their lives.
  void stop();
  bool is_playing() const { return playing_; }
  // Playing, or particles still alive.
  bool is_alive() const { return playing_ || !particles_.empty(); }
  // Emits `count` particles now (as many as fit under the maximum).
  void emit(int count);
  // Removes every particle and starts the cycle anew.
  void clear();

  int particle_count() const { return static_cast<int>(particles_.size()); }
  // The live particles in emission order.
  std::span<const Particle> particles() const { return particles_; }
  // Copies as many live particles as fit into `out`, in emission order;
  // returns how many.
  int get_particles(std::span<Particle> out) const;
  // Replaces the live particles by `ps` (as many as the maximum allows).
  void set_particles(std::span<const Particle> ps);

  // Moves the system on by `dt` seconds (what every frame does).
  void simulate(float dt);

  // Colour and size of a live particle as drawn.
  Color current_color(const Particle& p) const;
  float current_size(const Particle& p) const;

  void awake() override;
  void start() override;
  void update() override;

 private:
  void emit_one();
  void reserve();

  std::vector<Particle> particles_;
  Random rng_;
  bool playing_ = false;
  float cycle_time_ = 0.0f;
  float emit_carry_ = 0.0f;
  std::size_t next_burst_ = 0;
  bool prewarmed_ = false;
};

// Draws the particles of the ParticleSystem on the same object as discs (or
// soft glows) of their current size and colour, times the material's main
// colour.
class ParticleSystemRenderer : public Renderer {
 public:
  bool visible = true;
  bool glow = false;  // a soft glow of twice the size instead of a disc
  int segments = 8;   // corners of a disc

  // The system on this object, or null.
  ParticleSystem* system() const;
};

}  // namespace engine
