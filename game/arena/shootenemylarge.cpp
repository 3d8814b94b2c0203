/*
 * Steers like shootenemy, but with a shorter contact list: touching something tagged kEnemyLarge
 * or kBulletEnemyLarge does not remove this bullet, and the next physics step sets its velocity
 * back on course.
 */
#include "game/arena/shootenemylarge.h"

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/runtime/engine.h"
#include "game/arena/shoot.h"
#include "game/core/names.h"

void shootenemylarge::fixed_update() {
  if (bulletenemy)
    fly_along_facing(*bulletenemy, transform(), speed, engine().clock().fixed_step());
}

void shootenemylarge::on_contact(const engine::Contact& contact) {
  if (tag_in(contact.other_tag(), {names::tag::kBulletEnemy, names::tag::kPlayer,
                                   names::tag::kEnemy, names::tag::kBullet, names::tag::kPlanet})) {
    world().destroy(object());
  }
}
