/*
 * Resets the bullet's velocity along its facing in each physics step, through the helper declared
 * in shoot.h, and destroys the bullet's object on contact with a listed tag. A contact with
 * another tag leaves it flying.
 */
#include "game/arena/shootenemy.h"

#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/runtime/engine.h"
#include "game/arena/shoot.h"
#include "game/core/names.h"

void shootenemy::fixed_update() {
  if (bulletenemy)
    fly_along_facing(*bulletenemy, transform(), speed, engine().clock().fixed_step());
}

void shootenemy::on_contact(const engine::Contact& contact) {
  if (tag_in(contact.other_tag(), {names::tag::kBulletEnemy, names::tag::kPlayer,
                                   names::tag::kEnemy, names::tag::kBullet, names::tag::kPlanet,
                                   names::tag::kBulletEnemyLarge, names::tag::kEnemyLarge})) {
    world().destroy(object());
  }
}
