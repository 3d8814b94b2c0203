#pragma once

#include "engine/core/prefab.h"

// The templates the arena copies at run time.
namespace arena_prefabs {

engine::Prefab player_bullet();
engine::Prefab small_enemy_bullet();
engine::Prefab large_enemy_bullet();
engine::Prefab hit_effect();  // where the turret is hit
engine::Prefab small_death_effect();
engine::Prefab large_death_effect();
engine::Prefab small_enemy();  // built at the centre; the ship stands on the small ring
engine::Prefab large_enemy();  // built at the centre; the gear stands on the large ring

}  // namespace arena_prefabs
