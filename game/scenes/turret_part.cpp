// The turret part: hull, muzzles, swap indicators, the double-shoot glow and
// the development muzzle (docs/SCENE.md has the layout).
#include <vector>

#include "engine/core/world.h"
#include "game/arena/player.h"
#include "game/arena/player_shoot.h"
#include "game/arena/shoot2.h"
#include "game/core/names.h"
#include "game/scenes/art.h"
#include "game/scenes/game_parts.h"
#include "game/scenes/scene_helpers.h"
#include "game/scenes/scene_values.h"

namespace scenes {

using engine::GameObject;
using engine::Vec2;
namespace sv = scene_values;

// Builds the turret and returns references to its pieces without connecting Player, PlayerShoot or
// shoot2 to them; that is left to the caller. The muzzles, indicators and glow are children of the
// turret, so they turn with it.
TurretPart build_turret(engine::World& w) {
  TurretPart part;
  GameObject& spawn = w.create("Spawn");
  GameObject& turret = w.create("Player", &spawn);
  part.spawn = spawn;
  part.turret = turret;
  turret.set_tag(names::tag::kPlayer);
  turret.add<engine::RigidBody2D>(engine::BodyType::Kinematic);
  std::vector<Vec2> hull;
  hull.reserve(8);
  // Eight corners 45 degrees apart make an octagon. Starting at 22.5 degrees puts a flat side, not
  // a corner, towards the muzzle; the flats lie at about 0.92 of the turret radius.
  for (int k = 0; k < 8; ++k)
    hull.push_back(engine::rotate({0.0f, sv::kTurretRadius}, 22.5f + 45.0f * k));
  part.collider = turret.add<engine::Collider2D>(std::move(hull));
  part.sprite = art::add_sprite(turret, art::turret(), 30);
  part.animator = turret.add<engine::Animator>();

  GameObject& muzzle1 = w.create("ShootPosition", &turret);
  muzzle1.transform().set_local_position({0.0f, sv::kMuzzleDistance});
  art::add_sprite(muzzle1, art::muzzle(0.07f), 31);
  part.muzzle1 = muzzle1;
  GameObject& muzzle2 = w.create("ShootPosition2", &turret);
  muzzle2.transform().set_local_position({sv::kSecondMuzzleSide, sv::kMuzzleDistance - 0.1f});
  art::add_sprite(muzzle2, art::muzzle(0.06f), 31);
  // The second muzzle starts switched off, as does the second swap indicator below, so the turret
  // begins with the first of each pair showing.
  muzzle2.set_active(false);
  part.muzzle2 = muzzle2;

  GameObject& swap1 = w.create("Swap1", &turret);
  swap1.transform().set_local_position({0.0f, 0.22f});
  art::add_sprite(swap1, art::indicator(), 32);
  part.swap1 = swap1;
  GameObject& swap2 = w.create("Swap2", &turret);
  swap2.transform().set_local_position({0.0f, -0.22f});
  art::add_sprite(swap2, art::indicator(), 32);
  swap2.set_active(false);
  part.swap2 = swap2;

  GameObject& glow = w.create("DoubleShootGlow", &turret);
  auto& glow_sprite = art::add_sprite(glow, art::double_shoot_glow(), 29);
  // Starts fully transparent, so the glow object can stay active without being seen until its
  // fader raises the alpha.
  glow_sprite.color = engine::Color::white().with_alpha(0.0f);
  auto& glow_animator = glow.add<engine::Animator>();
  auto& fader = glow.add<scene_helpers::GlowFader>();
  fader.animator = glow_animator;
  fader.sprite = glow_sprite;
  part.glow = glow_animator;

  // The turret's normal colour, which the revive's blinking returns to.
  auto& reference = w.create("TurretColour").add<engine::SpriteRenderer>();
  reference.color = engine::Color::white();
  // This renderer only holds a colour to read back, so it draws nothing. It is no child of the
  // turret and keeps white whatever happens to the turret's own sprite.
  reference.visible = false;
  part.reference = reference;

  part.player = turret.add<Player>();
  part.shooter = turret.add<PlayerShoot>();

  // The extra muzzle that only the development key W fires: it shoots backwards.
  GameObject& extra = w.create("Shoot2", &turret);
  GameObject& extra_muzzle = w.create("Shoot2Position", &extra);
  extra_muzzle.transform().set_local_position({0.0f, -sv::kMuzzleDistance});
  // Placed behind the turret's centre and turned half round, so its own forward direction points
  // away from the hull.
  extra_muzzle.transform().set_local_rotation(180.0f);
  part.extra_muzzle = extra_muzzle;
  part.extra = extra.add<shoot2>();
  return part;
}

}  // namespace scenes
