// The arena's parts: the camera with its effects, the backdrop and edge, the
// spawners and the sounds.
#include <vector>

#include "engine/core/world.h"
#include "game/arena/largeenemy_spawner.h"
#include "game/arena/small_enemy_spawner.h"
#include "game/core/lbingame.h"
#include "game/core/names.h"
#include "game/scenes/art.h"
#include "game/scenes/game_parts.h"
#include "game/scenes/scene_helpers.h"
#include "game/scenes/scene_values.h"
#include "game/scenes/sounds.h"
#include "game/ui/palette.h"

namespace scenes {

using engine::GameObject;
using engine::Vec2;
namespace sv = scene_values;

// Each call makes a new camera, but a flag holder only when the tag search finds none.
CameraPart build_camera(engine::Engine& engine) {
  engine::World& w = engine.world();
  // The flag holder lives for the whole application.
  if (!w.find_with_tag(names::tag::kFlagHolder)) {
    GameObject& lb = w.create("LB");
    // The search above goes by this tag; without it the next build would not find this holder and
    // would create another.
    lb.set_tag(names::tag::kFlagHolder);
    lb.add<lbingame>();
  }

  CameraPart part;
  GameObject& camera = w.create("Main Camera");
  part.camera = camera;
  auto& cam = camera.add<engine::Camera2D>();
  cam.view_height = sv::kMinViewHeight;
  cam.min_view_width = sv::kMinViewWidth;
  cam.background = palette::kBackground;
  part.shake = camera.add<engine::CameraShake>();
  auto& animator = camera.add<engine::Animator>();
  part.animator = animator;
  // The intro takes a reference to the animator, so the animator has to be added first.
  camera.add<scene_helpers::CameraIntro>().animator = animator;
  auto& blur = camera.add<engine::BlurEffect>();
  // The effect starts off with its strength already set, so code holding part.blur only has to
  // switch it on.
  blur.enabled = false;
  blur.strength = 0.6f;  // the arena stays readable behind the menus
  part.blur = blur;
  part.ripple = camera.add<engine::RippleEffect>();
  auto& music = camera.add<engine::AudioSource>();
  music.clip = sounds::music(engine);
  music.loop = true;
  music.volume = 0.45f;
  music.channel = engine::AudioChannel::Music;
  music.play_on_awake = true;
  part.music = music;
  return part;
}

ArenaPart build_arena(engine::World& w) {
  ArenaPart part;
  GameObject& backdrop = w.create("Backdrop");
  // The draw orders here stack from back to front: backdrop -100, web lines -97, web dots -96,
  // edge -90. All stay below the enemies, which draw at 10 and 11.
  art::add_sprite(backdrop, art::backdrop(), -100);
  part.backdrop = backdrop;

  GameObject& web = w.create("Web");
  auto& ps = web.add<engine::ParticleSystem>();
  ps.main.looping = true;
  ps.main.prewarm = true;
  ps.main.start_lifetime = {sv::kWebLifeMin, sv::kWebLifeMax};
  ps.main.start_speed = {sv::kWebSpeedMin, sv::kWebSpeedMax};
  // Minimum and maximum are the same, so the dots do not vary in starting size.
  ps.main.start_size = {sv::kWebDotSize, sv::kWebDotSize};
  ps.main.start_color = palette::kIndicatorOff;
  ps.main.max_particles = sv::kWebParticles;
  // Aims to keep about kWebParticles alive: the rate is the count divided by the mean lifetime,
  // (min + max) / 2. For instance, 100 particles living 4 to 6 seconds would need 100 * 2 / 10 =
  // 20 a second. Changing the lifetimes therefore adjusts the rate by itself.
  ps.emission.rate_over_time =
      static_cast<float>(sv::kWebParticles) * 2.0f / (sv::kWebLifeMin + sv::kWebLifeMax);
  ps.shape.shape = engine::ParticleSystem::Shape::Box;
  ps.shape.box = {sv::kWebWidth, sv::kWebHeight};
  auto& dots = web.add<engine::ParticleSystemRenderer>();
  dots.order = -96;
  dots.segments = 6;
  GameObject& line = w.create("WebLine", &web);
  line.set_active(false);
  auto& lr = line.add<engine::LineRenderer>();
  // The line's points are read in the object's own space, so they follow the transform of the web
  // it is a child of.
  lr.use_world_space = false;
  lr.width_multiplier = sv::kWebLineWidth;
  lr.color = palette::kBackgroundGlow;
  lr.order = -97;
  part.web = web;
  part.web_line = lr;

  // The arena's outer edge: a static body beyond the ring, so every stray
  // bullet is removed there by its own contact rule.
  GameObject& planet = w.create("Planet");
  planet.set_tag(names::tag::kPlanet);
  constexpr int kSegments = 48;
  std::vector<Vec2> loop;
  loop.reserve(kSegments);
  // Stops at k = 47, since k = 48 would be a full turn and repeat the first point.
  for (int k = 0; k < kSegments; ++k) {
    // 360.0f makes the division a float one: k = 1 gives 7.5 degrees, k = 12 gives 90. The points
    // lie exactly on kBoundary, while the middle of a straight side between two of them is about
    // 0.2% nearer the centre.
    loop.push_back(engine::rotate({0.0f, sv::kBoundary}, 360.0f * k / kSegments));
  }
  planet.add<engine::RigidBody2D>(engine::BodyType::Static);
  // The points are moved into the collider, so loop must not be read after this.
  planet.add<engine::Collider2D>(std::move(loop), true);
  art::add_sprite(planet, art::boundary(sv::kBoundary), -90);
  part.planet = planet;
  return part;
}

SpawnersPart build_spawners(engine::World& w) {
  SpawnersPart part;
  GameObject& small_spawner = w.create("SmallEnemySpawner");
  GameObject& small_point = w.create("SmallSpawnPoint", &small_spawner);
  // The turn is local, so it adds to whatever rotation the spawner itself has. The large spawn
  // point below gets no such offset.
  small_point.transform().set_local_rotation(-18.0f);
  part.small_point = small_point;
  part.small = small_spawner.add<SmallEnemySpawner>();

  GameObject& large_spawner = w.create("LargeEnemySpawner");
  part.large_point = w.create("LargeSpawnPoint", &large_spawner);
  part.large = large_spawner.add<LargeenemySpawner>();
  return part;
}

// Unlike the music, these sources set no channel, loop or play_on_awake, so the AudioSource
// defaults apply to them.
SoundsPart build_sounds(engine::Engine& engine) {
  engine::World& w = engine.world();
  SoundsPart part;
  auto& hit = w.create("HitSound").add<engine::AudioSource>();
  hit.clip = sounds::hit(engine);
  part.hit = hit;
  auto& revive = w.create("ReviveSound").add<engine::AudioSource>();
  revive.clip = sounds::revive(engine);
  part.revive = revive;
  auto& shot = w.create("ShotSound").add<engine::AudioSource>();
  shot.clip = sounds::shot(engine);
  // Only the shot gets its own volume; the hit and revive sounds keep the default.
  shot.volume = 0.35f;
  part.shot = shot;
  return part;
}

}  // namespace scenes
