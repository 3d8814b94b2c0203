#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/scene/components.h"
#include "engine/scene/particle_system.h"
#include "game/effects/plexus_scan.h"

// A web of lines between the live particles of the particle system on this
// object: every pair closer than MaxDistance gets a line, thinner as the pair
// is farther apart and (optionally) as the particles age, bent by jitter that
// grows with the distance. Runs after every other behaviour's frame work.
// Lines come from a pool of copies of the template that only grows; those a
// frame does not need are switched off.
class ParticlePlexus : public engine::Behaviour {
 public:
  float MaxDistance = 1.0f;
  engine::Ref<engine::ParticleSystem> particleSystem;  // taken when the object is made
  std::vector<engine::Particle> particles;             // the live particles of this frame
  engine::ParticleSystem::MainModule* particleSystemMainModule = nullptr;
  // Every line is a copy; its width multiplier is the width of a line of length 0.
  engine::Ref<engine::LineRenderer> lineRendererTemplate;
  std::vector<engine::Ref<engine::LineRenderer>> lineRenderers;  // line k of a frame is entry k
  std::int32_t lrVertexCount = 2;
  float lrVertexNoise = 0.3f;
  std::int32_t maxLines = 300;
  bool remainingLifeKills = true;  // a line lives while both particles have over half their life
  bool remainingLifeInfluenceWidth = true;

  // Which scan finds the pairs: both give the same lines in the same order;
  // the plain one is kept as the reference.
  enum class Scan { Grid, Plain };
  Scan scan = Scan::Grid;

  void awake() override;
  // The frame's lines; in a frame that is not drawn (Engine::frames_drawn)
  // none, until refresh() asks.
  void late_update() override;
  // Makes the current frame's lines if the frame skipped them: for a dump
  // or a screenshot of a run that draws nothing. The web's own numbers
  // (its jitter) are its own, so skipping leaves the game's alone.
  void refresh();

 private:
  void make_lines();
  bool stale_ = false;  // the lines are not the current frame's
  engine::LineRenderer* make_line();
  void draw_line(engine::LineRenderer& line, engine::Vec3 p1, engine::Vec3 p2, float noise);

  engine::Random rng_;  // the jitter's own numbers: effects leave the game's sequence alone
  plexus::GridScan grid_;
  std::vector<plexus::PairLine> pairs_;
  std::vector<engine::Vec3> points_;
};
