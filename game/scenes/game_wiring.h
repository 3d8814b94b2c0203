#pragma once

// The wirings of the game scene: one function per behaviour family, each
// filling the design's fields from the parts (game/scenes/game_parts.h).
// A new behaviour gets its object and its fields here, from the parts it
// needs; a part grows a member when a wiring needs one of its objects.
#include "game/scenes/game_parts.h"

class AdmobInGame;
class NativeShare;
class PauseMenu;
class PlayerSpawner;
class ParticlePlexus;
class RipplePostProcessor;
class Score;

namespace scenes {

// Every part of the game scene. A smaller scene (the tests' run harness)
// builds some of them and leaves the rest empty.
struct GameParts {
  CameraPart camera;
  ArenaPart arena;
  TurretPart turret;
  SpawnersPart spawners;
  SoundsPart sounds;
  HudPart hud;
  ReviveMenuPart revive;
  RunEndPart run_end;
  PauseMenuPart pause;
  SharePart share;
};

// The behaviours the wirings made, for the wirings that follow.
struct GameBehaviours {
  engine::Ref<RipplePostProcessor> ripple;
  engine::Ref<PlayerSpawner> run;
  engine::Ref<Score> score;
  engine::Ref<PauseMenu> pause;
  engine::Ref<AdmobInGame> in_game;
  engine::Ref<NativeShare> share;
};

// What a revive touches. `PlayerSpawner` (its automatic and menu revives)
// and `AdmobRewarded` (the rewarded revive) hold these under the same names
// and are filled from here by `assign_revive_objects`.
struct ReviveObjects {
  engine::ObjectRef player;
  engine::ObjectRef spawn;
  engine::Ref<engine::Collider2D> p;
  engine::Ref<engine::Animator> a;
  engine::Ref<engine::Button> b;
  engine::ObjectRef revivemenu;
  engine::ObjectRef gamecanvas;
  engine::Ref<engine::AudioSource> audiosource2;
  engine::ObjectRef revivebg;
  engine::ObjectRef r;
  engine::ObjectRef revivetext;
  engine::ObjectRef restart;
  engine::Ref<Player> pp;
  engine::Ref<engine::SpriteRenderer> playersprite;
  engine::Ref<engine::SpriteRenderer> reference;
};
ReviveObjects revive_objects(const GameParts& parts);

template <class Behaviour>
void assign_revive_objects(Behaviour& to, const ReviveObjects& o) {
  to.player = o.player;
  to.spawn = o.spawn;
  to.p = o.p;
  to.a = o.a;
  to.b = o.b;
  to.revivemenu = o.revivemenu;
  to.gamecanvas = o.gamecanvas;
  to.audiosource2 = o.audiosource2;
  to.revivebg = o.revivebg;
  to.r = o.r;
  to.revivetext = o.revivetext;
  to.restart = o.restart;
  to.pp = o.pp;
  to.playersprite = o.playersprite;
  to.reference = o.reference;
}

// `SmallEnemySpawner` and `LargeenemySpawner`.
void wire_spawners(const GameParts& parts);
// `RipplePostProcessor` on its own object under the camera.
engine::Ref<RipplePostProcessor> wire_ripple(engine::World& w, const GameParts& parts);
// The backdrop's web (`ParticlePlexus`) and the slow hue of its dots (`HueCycle`).
void wire_backdrop_effects(const GameParts& parts);
// The run controller: `PlayerSpawner` on the object tagged "ps", with the
// scene glue that shows "HIT!" and copies the score onto the revive menu.
engine::Ref<PlayerSpawner> wire_run_controller(engine::World& w, const GameParts& parts);
// The turret: `Player`, `PlayerShoot` and `shoot2`.
void wire_turret(const GameParts& parts, const GameBehaviours& made);
// The survival timer: `Score` (and `ScoreStarter`) on the object "Score".
engine::Ref<Score> wire_score(engine::World& w, const GameParts& parts, const GameBehaviours& made);
// `PauseMenu` on the pause menu panel.
engine::Ref<PauseMenu> wire_pause_menu(const GameParts& parts, const GameBehaviours& made);
// The advertising family on the object "Ads": `AdmobRewarded`, `AdmobInGame`,
// `LeadboltIngame`, `AdEvents`, and the two ways out of a run through
// `AdmobInGame`.
engine::Ref<AdmobInGame> wire_advertising(engine::World& w, const GameParts& parts,
                                          const GameBehaviours& made);
// The screenshot share: `NativeShare` on the object "NativeShare", its
// controls on the run end and the pause menu, the run's `FB` and `Twitter`,
// and the confirmation a desktop share shows.
engine::Ref<NativeShare> wire_sharing(engine::World& w, const GameParts& parts,
                                      const GameBehaviours& made);
// The controls -> operations bindings (docs/CONTROLS.md).
void wire_controls(const GameParts& parts, const GameBehaviours& made);

}  // namespace scenes
