/*
 * Turns fire, swap and enemy-bullet contacts into bullets, a half turn, hit feedback and a call to
 * the run controller. Shoot() and the W key share one path through fire(). A contact must pass the
 * tag and invulnerability tests before anything is shown or reported, and the run controller is
 * told last.
 */
#include "game/arena/player_shoot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/platform/vibration.h"
#include "engine/runtime/engine.h"
#include "engine/scene/audio_source.h"
#include "game/core/game_config.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/core/run_clock.h"

namespace {

void fire(engine::World& world, const engine::Prefab& bullet, const engine::ObjectRef& muzzle) {
  if (!muzzle || !bullet) return;
  const engine::Transform& at = muzzle->transform();
  world.instantiate(bullet, at.position(), at.rotation());
}

}  // namespace

void PlayerShoot::Shoot() {
  fire(world(), shootbullet, shootposition);
  // Score::DoubleShoot switches its second muzzle on and off through the object's active flag, so
  // that flag alone decides between one bullet and two.
  if (shootposition2 && shootposition2->active_self()) fire(world(), shootbullet, shootposition2);
}

void PlayerShoot::Swap() {
  transform().rotate(180);
  // The second test must stay an else: as a separate if it would see swap2 just activated and undo
  // the swap. With both indicators inactive, neither changes.
  if (swap1 && swap1->active_self()) {
    if (swap2) swap2->set_active(true);
    swap1->set_active(false);
  } else if (swap2 && swap2->active_self()) {
    swap2->set_active(false);
    if (swap1) swap1->set_active(true);
  }
}

void PlayerShoot::on_contact(const engine::Contact& contact) {
  const std::string& tag = contact.other_tag();
  if (tag != names::tag::kBulletEnemy && tag != names::tag::kBulletEnemyLarge) return;
  // Without a GameConfig service the hit counts.
  if (const auto* config = engine().service<GameConfig>(); config && config->invulnerable) return;

  if (shootanimation) world().instantiate(shootanimation, transform().position(), 0);
  auto& vibration = engine().vibration();
  // A phone without a vibrator still gets the short request.
  vibration.vibrate(vibration.has_vibrator() ? 100 : 50);
  // The hit sounds from where the bullet came: left of the turret plays on
  // the left.
  if (PlayerSpawner* spawner = p.get(); spawner && contact.other) {
    if (engine::AudioSource* sound = spawner->audiosource.get()) {
      const engine::Vec2 d = contact.other->transform().position() - transform().position();
      const float length = std::sqrt(d.x * d.x + d.y * d.y);
      // An offset of (-3, 4) has length 5 and pans to -0.6. Nearly coincident positions pan to the
      // centre, which avoids dividing by zero.
      sound->set_pan(length > 1e-4f ? std::clamp(d.x / length, -1.0f, 1.0f) : 0.0f);
    }
  }
  if (p) p->Spawner();
}

void PlayerShoot::fixed_update() {
  const engine::Input& input = engine().input();
  if (input.dev_pressed(engine::Key::W)) Shoot();
  if (input.dev_pressed(engine::Key::S)) transform().rotate(180);
  if (input.dev_pressed(engine::Key::F)) engine().clock().set_time_scale(0);
  if (input.dev_pressed(engine::Key::G)) request_time_scale(engine(), this->p, 0.5f);
  if (input.dev_held(engine::Key::H)) {
    engine::log_info("work");
    request_time_scale(engine(), this->p, 1);
  }
}
