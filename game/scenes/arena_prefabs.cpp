#include "game/scenes/arena_prefabs.h"

#include <cstdint>

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "engine/scene/particle_system.h"
#include "game/arena/enemy.h"
#include "game/arena/enemy_large.h"
#include "game/arena/large_enemy_rotate.h"
#include "game/arena/shoot.h"
#include "game/arena/shootenemy.h"
#include "game/arena/shootenemylarge.h"
#include "game/core/names.h"
#include "game/scenes/art.h"
#include "game/scenes/scene_values.h"
#include "game/ui/palette.h"

namespace arena_prefabs {

using engine::GameObject;
namespace sv = scene_values;

namespace {

// Collision categories. A large enemy's bullet passes other large bullets and
// large enemies, and neither side of such a contact does anything, so those
// pairs are filtered out before Box2D ever pairs them (a crowded arena is
// mostly large bullets).
constexpr std::uint16_t kLargeBulletCategory = 0x0002;
constexpr std::uint16_t kLargeEnemyCategory = 0x0004;

// What every bullet is: its tag, a body that reports contacts without being
// pushed, a circle collider and its art.
engine::RigidBody2D& bullet_base(GameObject& root, std::string_view tag, float radius,
                                 engine::SpriteRenderer::Draw draw, int order) {
  root.set_tag(tag);
  auto& rb = root.add<engine::RigidBody2D>(engine::BodyType::Dynamic);
  rb.contacts_only = true;
  root.add<engine::Collider2D>(radius);
  art::add_sprite(root, std::move(draw), order);
  return rb;
}

// Sparks flying out from a point and dying away; the object removes itself
// once the last spark is gone. `real_time` sparks play on while the game is
// frozen (the turret's hit); the others slow down with slow motion.
engine::Prefab burst(const char* name, int count, float speed, float life, float size,
                     engine::Color a, engine::Color b, bool real_time) {
  return engine::Prefab(name, [=](GameObject& root) {
    auto& p = root.add<engine::ParticleSystem>();
    p.main.looping = false;
    p.main.duration = 0.05f;
    p.main.use_unscaled_time = real_time;
    p.main.start_lifetime = {life * 0.6f, life};
    p.main.start_speed = {speed * 0.3f, speed};
    p.main.start_size = {size * 1.2f, size * 2.8f};  // diameters
    p.main.simulation_space = engine::ParticleSystem::Space::World;
    p.main.max_particles = count;
    p.main.drag = 4.8f;  // most of the speed is gone after a third of a second
    p.main.stop_action = engine::ParticleSystem::StopAction::Destroy;
    p.emission.rate_over_time = 0.0f;
    p.emission.bursts = {{0.0f, count}};
    p.shape.shape = engine::ParticleSystem::Shape::Point;
    p.over_life.enabled = true;
    p.over_life.color_start = a;
    p.over_life.color_end = b;
    p.over_life.size_end = 0.5f;
    auto& r = root.add<engine::ParticleSystemRenderer>();
    r.order = 30;  // over the ships and bullets
  });
}

}  // namespace

engine::Prefab player_bullet() {
  return engine::Prefab("PlayerBullet", [](GameObject& root) {
    auto& rb =
        bullet_base(root, names::tag::kBullet, sv::kPlayerBulletRadius, art::player_bullet(), 20);
    auto& s = root.add<shoot>();
    s.bullet = rb;
    s.speed = sv::kPlayerBulletSpeed;
    s.magnitude = sv::kShakeMagnitude;
    s.roughness = sv::kShakeRoughness;
    s.fadein = sv::kShakeFadeIn;
    s.fadeout = sv::kShakeFadeOut;
    s.c = *root.get<engine::Collider2D>();
    s.s = *root.get<engine::SpriteRenderer>();
  });
}

engine::Prefab small_enemy_bullet() {
  return engine::Prefab("SmallEnemyBullet", [](GameObject& root) {
    auto& rb = bullet_base(root, names::tag::kBulletEnemy, sv::kSmallBulletRadius,
                           art::small_bullet(), 18);
    auto& s = root.add<shootenemy>();
    s.bulletenemy = rb;
    s.speed = sv::kSmallBulletSpeed;
  });
}

engine::Prefab large_enemy_bullet() {
  return engine::Prefab("LargeEnemyBullet", [](GameObject& root) {
    auto& rb = bullet_base(root, names::tag::kBulletEnemyLarge, sv::kLargeBulletRadius,
                           art::large_bullet(), 19);
    auto* collider = root.get<engine::Collider2D>();
    collider->category = kLargeBulletCategory;
    collider->mask =
        static_cast<std::uint16_t>(0xFFFF & ~(kLargeBulletCategory | kLargeEnemyCategory));
    auto& s = root.add<shootenemylarge>();
    s.bulletenemy = rb;
    s.speed = sv::kLargeBulletSpeed;
  });
}

engine::Prefab hit_effect() {
  return burst("HitEffect", 40, 6.0f, 0.9f, 0.14f, palette::kHit, palette::kTurret.with_alpha(0.0f),
               true);
}

engine::Prefab small_death_effect() {
  return burst("SmallDeath", 26, 4.5f, 0.55f, 0.11f, palette::kSmallBullet,
               palette::kSmallEnemy.with_alpha(0.0f), false);
}

engine::Prefab large_death_effect() {
  return burst("LargeDeath", 44, 5.5f, 0.8f, 0.15f, palette::kLargeBullet,
               palette::kLargeEnemy.with_alpha(0.0f), false);
}

engine::Prefab small_enemy() {
  return engine::Prefab("SmallEnemy", [](GameObject& root) {
    engine::World& w = root.world();
    root.set_tag(names::tag::kEnemy);
    root.add<engine::RigidBody2D>(engine::BodyType::Kinematic);
    root.add<engine::Collider2D>(sv::kSmallEnemyRadius, engine::Vec2{0.0f, sv::kSmallRing});
    GameObject& ship = w.create("Ship", &root);
    ship.transform().set_local_position({0.0f, sv::kSmallRing});
    art::add_sprite(ship, art::small_enemy(), 10);
    GameObject& muzzle = w.create("Muzzle", &root);
    // Its up axis points at the turret.
    muzzle.transform().set_local_position({0.0f, sv::kSmallRing - 0.55f});
    muzzle.transform().set_local_rotation(180.0f);
    auto& e = root.add<Enemy>();
    e.timebtwnshots = sv::kSmallFirstShot;
    e.waves = sv::kSmallShotInterval;
    e.bulletenemy = small_enemy_bullet();
    e.shootpointenemy = muzzle;
    e.shootanimation = small_death_effect();
  });
}

engine::Prefab large_enemy() {
  return engine::Prefab("LargeEnemy", [](GameObject& root) {
    engine::World& w = root.world();
    root.set_tag(names::tag::kEnemyLarge);
    root.add<engine::RigidBody2D>(engine::BodyType::Kinematic);
    auto& body =
        root.add<engine::Collider2D>(sv::kLargeEnemyRadius, engine::Vec2{0.0f, sv::kLargeRing});
    body.category = kLargeEnemyCategory;
    body.mask = static_cast<std::uint16_t>(0xFFFF & ~kLargeBulletCategory);
    GameObject& head = w.create("Head", &root);
    head.transform().set_local_position({0.0f, sv::kLargeRing});
    art::add_sprite(head, art::large_enemy(), 11);
    auto& spin = head.add<LargeEnemyRotate>();
    spin.rotmin = sv::kLargeSpinMin;
    spin.rotmax = sv::kLargeSpinMax;
    GameObject& muzzle = w.create("Muzzle", &head);
    muzzle.transform().set_local_position({0.0f, 0.72f});
    auto& e = root.add<EnemyLarge>();
    e.bulletenemylarge = large_enemy_bullet();
    e.shootpointenemylarge = muzzle;
    e.shootanimation = large_death_effect();
  });
}

}  // namespace arena_prefabs
