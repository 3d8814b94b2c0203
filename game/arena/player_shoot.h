#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

class PlayerSpawner;

// The turret's gun: fires from one or two muzzles, turns half a turn on the
// swap control, and hands a hit by an enemy bullet to the run controller.
class PlayerShoot : public engine::Behaviour {
 public:
  engine::Prefab shootbullet;        // the player bullet template
  engine::ObjectRef shootposition;   // the first muzzle
  engine::ObjectRef shootposition2;  // fires only while its own object is active
  engine::Ref<PlayerSpawner> p;      // the run controller
  engine::Prefab shootanimation;     // the hit effect
  engine::ObjectRef swap1;           // the front swap indicator
  engine::ObjectRef swap2;           // the back swap indicator

  void Shoot();
  void Swap();

  void fixed_update() override;
  void on_contact(const engine::Contact& contact) override;
};
