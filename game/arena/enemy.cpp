#include "game/arena/enemy.h"

#include "engine/core/world.h"
#include "engine/platform/vibration.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/frontend/gpgs_ids.h"
#include "services/games/games_service.h"

void Enemy::awake() {
  p = world().find_with_tag(names::tag::kRunController);
}

void Enemy::fixed_update() {
  // The first shot time is the template's, an absolute level time: an enemy
  // made late opens with one shot per step until the schedule catches up.
  if (engine().clock().level_time() > timebtwnshots) {
    if (engine::GameObject* muzzle = shootpointenemy.get()) {
      const engine::Transform& t = muzzle->transform();
      world().instantiate(bulletenemy, t.position(), t.rotation());
    }
    timebtwnshots += waves;
  }
}

void Enemy::on_contact(const engine::Contact& contact) {
  const std::string& tag = contact.other_tag();
  if (tag == names::tag::kBullet) {
    enemy_death::count_kill(engine(), p.get());
    enemy_death::die(object(), shootanimation);
  }
  // A large enemy's bullet takes small ones out too, but that is no kill of
  // the player's.
  if (tag == names::tag::kBulletEnemyLarge) {
    enemy_death::die(object(), shootanimation);
  }
}

namespace enemy_death {

void count_kill(engine::Engine& engine, engine::GameObject* ps) {
  if (auto* games = engine.service<services::games::GamesService>()) {
    const auto ignore = [](bool) {};
    games->increment(GPGSIds::achievement_crime_commencer, 1, ignore);
    games->increment(GPGSIds::achievement_killing_spree, 1, ignore);
    games->increment(GPGSIds::achievement_annihilator, 1, ignore);
    games->increment(GPGSIds::achievement_exterminator__the_last_man_standing, 1, ignore);
  }
  if (ps) {
    if (auto* spawner = ps->get<PlayerSpawner>()) spawner->KilledEnemies();
  }
}

namespace {

// Where the player sees the enemy: an enemy's root may stand at the arena's
// centre, turned towards its ship, so the ship's own place counts.
engine::Vec2 seen_at(engine::GameObject& enemy) {
  for (engine::GameObject* child : enemy.transform().children()) {
    if (child->get<engine::SpriteRenderer>()) return child->transform().position();
  }
  return enemy.transform().position();
}

}  // namespace

void die(engine::GameObject& enemy, const engine::Prefab& effect) {
  engine::World& world = enemy.world();
  world.instantiate(effect, seen_at(enemy), 0.0f);
  engine::Vibration& vibration = world.engine().vibration();
  vibration.vibrate(vibration.has_vibrator() ? 100 : 50);
  world.destroy(enemy);
}

}  // namespace enemy_death
