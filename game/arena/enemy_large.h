#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"

// The large enemy. Its first shot comes 4 s of level time after it appears,
// then at a random interval; only a player bullet kills it.
class EnemyLarge : public engine::Behaviour {
 public:
  float speed = 100.0f;
  float timebtwnshots = 4.0f;
  float waves = 4.0f;
  engine::Prefab bulletenemylarge;
  engine::ObjectRef shootpointenemylarge;
  engine::Prefab shootanimation;

  void awake() override;
  void fixed_update() override;
  void on_contact(const engine::Contact& contact) override;

 private:
  engine::ObjectRef p;
};
