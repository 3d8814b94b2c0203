#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

// The large enemy. Its first shot comes 4 s of level time after it appears,
// then at a random interval; only a player bullet kills it.
class EnemyLarge : public engine::Behaviour {
 public:
  float speed = 100.0f;                    // kept for the design; unread
  float timebtwnshots = 4.0f;              // level time of the next shot; set 4 s after it appears
  float waves = 4.0f;                      // seconds to the next shot; drawn anew every step
  engine::Prefab bulletenemylarge;         // the bullet fired, made at the muzzle
  engine::ObjectRef shootpointenemylarge;  // the muzzle; bullets take its position and rotation
  engine::Prefab shootanimation;           // the death effect left where the enemy stood

  void awake() override;
  void fixed_update() override;
  void on_contact(const engine::Contact& contact) override;

 private:
  engine::ObjectRef p;
};
