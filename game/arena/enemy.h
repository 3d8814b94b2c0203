#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

// The small enemy. It stands where its spawner put it and fires on an absolute
// schedule of level time; a player bullet kills it (counted), a large enemy's
// bullet kills it too (uncounted).
class Enemy : public engine::Behaviour {
 public:
  float speed = 100.0f;               // kept for the design; unread
  float timebtwnshots = 4.0f;         // level time of the next shot; the scene sets the first
  float waves = 4.0f;                 // seconds between shots (set by the scene)
  engine::Prefab bulletenemy;         // the bullet fired, made at the muzzle
  engine::ObjectRef shootpointenemy;  // the muzzle; bullets take its position and rotation
  engine::Prefab shootanimation;      // the death effect left where the enemy stood

  void awake() override;
  void fixed_update() override;
  void on_contact(const engine::Contact& contact) override;

 private:
  engine::ObjectRef p;
};

// What every enemy does when it dies, shared by both kinds.
namespace enemy_death {

// The four kill achievements, in their order, then the run's kill count on the
// `PlayerSpawner` of `ps`.
void count_kill(engine::Engine& engine, engine::GameObject* ps);

// The death effect where the enemy stood, a short buzz, and the enemy gone at
// the end of the frame.
void die(engine::GameObject& enemy, const engine::Prefab& effect);

}  // namespace enemy_death
