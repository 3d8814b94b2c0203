/*
 * Keeps the bullet's velocity along its facing and answers contacts by tag. fly_along_facing is a
 * free function because shootenemy and shootenemylarge steer with it too.
 */
#include "game/arena/shoot.h"

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/runtime/engine.h"
#include "engine/scene/camera_shake.h"
#include "game/core/names.h"

void fly_along_facing(engine::RigidBody2D& body, const engine::Transform& facing, float speed,
                      float step) {
  body.set_velocity(facing.up() * (speed * step));
}

void shoot::update() {
  if (bullet) fly_along_facing(*bullet, transform(), speed, engine().clock().fixed_step());
}

void shoot::on_contact(const engine::Contact& contact) {
  const std::string& tag = contact.other_tag();
  // The two tag lists differ only in kPlanet: hitting it removes the bullet without reaching the
  // shake below.
  if (tag_in(tag,
             {names::tag::kBullet, names::tag::kPlanet, names::tag::kEnemy, names::tag::kEnemyLarge,
              names::tag::kBulletEnemy, names::tag::kBulletEnemyLarge})) {
    world().destroy(object());
  }
  if (tag_in(tag, {names::tag::kBullet, names::tag::kEnemy, names::tag::kEnemyLarge,
                   names::tag::kBulletEnemy, names::tag::kBulletEnemyLarge})) {
    // With no CameraShake in the world, the hit just goes unshaken.
    if (auto* shake = world().find_component<engine::CameraShake>()) {
      shake->shake_once(magnitude, roughness, fadein, fadeout);
    }
  }
}
