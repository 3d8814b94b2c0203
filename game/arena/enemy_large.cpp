/*
 * Fires on a schedule of level time and, when a player bullet touches the enemy, passes the kill
 * count and the death to the enemy_death functions shared with the small enemy.
 */
#include "game/arena/enemy_large.h"

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/runtime/engine.h"
#include "game/arena/enemy.h"
#include "game/core/names.h"

void EnemyLarge::awake() {
  timebtwnshots = engine().clock().level_time() + 4.0f;
  p = world().find_with_tag(names::tag::kRunController);
}

void EnemyLarge::fixed_update() {
  // Drawn every step, so the interval after a shot is whatever this step drew.
  waves = engine().random().range(1.0f, 4.0f);
  if (engine().clock().level_time() > timebtwnshots) {
    if (engine::GameObject* muzzle = shootpointenemylarge.get()) {
      const engine::Transform& t = muzzle->transform();
      world().instantiate(bulletenemylarge, t.position(), t.rotation());
    }
    // Counted from the due time, not from now, so a late step doesn't shift the schedule: due at
    // 10.0 with 2.5 drawn gives 12.5.
    timebtwnshots += waves;
  }
}

void EnemyLarge::on_contact(const engine::Contact& contact) {
  if (contact.other_tag() == names::tag::kBullet) {
    enemy_death::count_kill(engine(), p.get());
    enemy_death::die(object(), shootanimation);
  }
}
