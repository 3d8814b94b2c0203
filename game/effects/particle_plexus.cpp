/*
 * Turns the live particles of a frame into line renderers. late_update builds the lines at once
 * or, when no frame is drawn, marks them stale so that refresh can build them on request. Both go
 * through make_lines, which copies the particles out, lets a scan choose the pairs, then bends and
 * sizes pooled line k for pair k. awake has to run first, because it finds the particle system.
 */
#include "game/effects/particle_plexus.h"

#include <span>

#include "engine/core/world.h"
#include "engine/runtime/engine.h"

void ParticlePlexus::awake() {
  particleSystem = object().get<engine::ParticleSystem>();
  if (engine::ParticleSystem* system = particleSystem.get()) {
    // Points into the system itself, so make_lines tests the reference to the system before it
    // reads through this pointer.
    particleSystemMainModule = &system->main;
  }
  // draw_line writes the first and the last point separately, so a line needs at least two.
  if (lrVertexCount < 2) lrVertexCount = 2;
}

engine::LineRenderer* ParticlePlexus::make_line() {
  const engine::LineRenderer* tmpl = lineRendererTemplate.get();
  if (!tmpl) return nullptr;
  const engine::Transform& from = tmpl->transform();
  // The copy hangs from this object, so the template's local placement is taken relative to this
  // object, whatever the template's own parent is.
  engine::GameObject& o = world().create(tmpl->object().name(), &object());
  o.transform().set_local_position(from.local_position());
  o.transform().set_local_rotation(from.local_rotation());
  o.transform().set_local_scale(from.local_scale());
  auto& line = o.add<engine::LineRenderer>();
  line.copy_settings_from(*tmpl);
  return &line;
}

void ParticlePlexus::draw_line(engine::LineRenderer& line, engine::Vec3 p1, engine::Vec3 p2,
                               float noise) {
  const int m = lrVertexCount;
  points_.resize(static_cast<std::size_t>(m));
  points_.front() = p1;
  points_.back() = p2;
  engine::Random& rng = rng_;
  // With 2 vertices this loop does not run and the line stays straight; with 5, the inner points
  // lie at 0.2, 0.4 and 0.6 of the way before jitter.
  for (int k = 1; k <= m - 2; ++k) {
    // k / m, not k / (m - 1): the last gap is twice as wide as the others.
    const engine::Vec3 base = engine::lerp(p1, p2, static_cast<float>(k) / static_cast<float>(m));
    const float x = rng.range(lrVertexNoise, -lrVertexNoise);
    const float y = rng.range(lrVertexNoise, -lrVertexNoise);
    const float z = rng.range(lrVertexNoise, -lrVertexNoise);
    points_[static_cast<std::size_t>(k)] = base + engine::Vec3(x * noise, y * noise, z * noise);
  }
  line.set_position_count(m);
  line.set_positions(points_);
  line.enabled = true;
}

void ParticlePlexus::late_update() {
  // Nothing draws the lines: a run that draws no frame (a verification, a
  // --no-draw run) spares their scan.
  if (!engine().frames_drawn()) {
    stale_ = true;
    return;
  }
  make_lines();
}

void ParticlePlexus::refresh() {
  // Lines already made for this frame are kept, so calling this twice does not draw fresh jitter.
  if (stale_) make_lines();
}

void ParticlePlexus::make_lines() {
  stale_ = false;
  engine::ParticleSystem* system = particleSystem.get();
  if (!system || !particleSystemMainModule) return;
  const int max_particles = particleSystemMainModule->max_particles;
  if (static_cast<int>(particles.size()) < max_particles) {
    particles.assign(static_cast<std::size_t>(max_particles), engine::Particle{});
  }
  const int n = system->get_particles(particles);
  // Taken before the pool grows: lines added below are all used in this frame, so only these older
  // entries may need switching off at the end.
  const std::size_t line_renderer_count = lineRenderers.size();
  std::size_t index = 0;
  if (n > 0) {
    const plexus::ScanSettings settings{MaxDistance, maxLines, remainingLifeKills};
    // The buffer can be longer than the live count, so the scan gets only the first n entries.
    const std::span<const engine::Particle> live(particles.data(), static_cast<std::size_t>(n));
    const plexus::ScanResult result = scan == Scan::Grid
                                          ? grid_.run(live, settings, pairs_)
                                          : plexus::scan_plain(live, settings, pairs_);
    const float max_sqr = MaxDistance * MaxDistance;
    const engine::LineRenderer* tmpl = lineRendererTemplate.get();
    const float template_width = tmpl ? tmpl->width_multiplier : 0.0f;
    for (const plexus::PairLine& pair : pairs_) {
      if (index >= line_renderer_count) lineRenderers.emplace_back(make_line());
      engine::LineRenderer* line = lineRenderers[index].get();
      // An entry whose line is gone is refilled in place, which keeps pair k on entry k. Without a
      // template it stays empty and the pair is not drawn.
      if (!line) lineRenderers[index] = line = make_line();
      if (line) {
        const engine::Vec3 p1 = particles[static_cast<std::size_t>(pair.i)].position;
        const engine::Vec3 p2 = particles[static_cast<std::size_t>(pair.j)].position;
        draw_line(*line, p1, p2, pair.distance_sqr / max_sqr);
        const float l = remainingLifeInfluenceWidth ? pair.life_influence : 1.0f;
        // Width falls with the squared distance while jitter grows with it: at MaxDistance 1, a
        // pair 0.5 apart has a squared distance of 0.25, so it gets 0.75 of the template width,
        // times the life factor, and a quarter of the full jitter.
        line->width_multiplier = l * ((max_sqr - pair.distance_sqr) / max_sqr * template_width);
      }
      ++index;
    }
    // Stopped by the line limit: the rest of the pool is left as it was.
    if (result.cut_short) return;
  }
  for (std::size_t k = index; k < line_renderer_count; ++k) {
    if (engine::LineRenderer* line = lineRenderers[k].get()) line->enabled = false;
  }
}
