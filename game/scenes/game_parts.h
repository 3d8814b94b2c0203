#pragma once

#include <string_view>

// The parts the game scene is built from. Each builder makes its objects in
// the scene's order (creation order is the order of fixed updates) and
// returns what the wirings and the other parts need of them. Builders set up
// looks and engine components; the design's behaviour fields are filled by
// the wirings in game/scenes/game_wiring.h.
#include "engine/physics/physics.h"
#include "engine/runtime/engine.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/camera_shake.h"
#include "engine/scene/components.h"
#include "engine/scene/particle_system.h"
#include "engine/ui/ui.h"

class HighscoreTable;
class LargeenemySpawner;
class Player;
class PlayerShoot;
class SmallEnemySpawner;
class shoot2;

namespace scenes {

// The flag holder (kept for the whole application), the camera with its image
// effects, its opening move and the music.
struct CameraPart {
  engine::ObjectRef camera;
  engine::Ref<engine::Animator> animator;  // "start" begins the opening move
  engine::Ref<engine::CameraShake> shake;
  engine::Ref<engine::BlurEffect> blur;
  engine::Ref<engine::RippleEffect> ripple;
  engine::Ref<engine::AudioSource> music;
};
CameraPart build_camera(engine::Engine& engine);

// The backdrop with its web of particles (the line template is an inactive
// child), and the arena's edge.
struct ArenaPart {
  engine::ObjectRef backdrop, planet;
  engine::ObjectRef web;
  engine::Ref<engine::LineRenderer> web_line;
};
ArenaPart build_arena(engine::World& w);

// The turret on its spawn point, its muzzles, swap indicators and glow, the
// development muzzle, and the sprite holding its normal colour.
struct TurretPart {
  engine::ObjectRef spawn, turret;
  engine::Ref<engine::Collider2D> collider;
  engine::Ref<engine::SpriteRenderer> sprite;
  engine::Ref<engine::Animator> animator;  // "tryagain" while it is down
  engine::ObjectRef muzzle1, muzzle2, swap1, swap2;
  engine::Ref<engine::Animator> glow;  // "fadein" / "fadeout" of the double-shoot glow
  engine::Ref<engine::SpriteRenderer> reference;
  engine::Ref<Player> player;
  engine::Ref<PlayerShoot> shooter;
  engine::ObjectRef extra_muzzle;
  engine::Ref<shoot2> extra;
};
TurretPart build_turret(engine::World& w);

// The two enemy spawners with their spawn points.
struct SpawnersPart {
  engine::ObjectRef small_point, large_point;
  engine::Ref<SmallEnemySpawner> small;
  engine::Ref<LargeenemySpawner> large;
};
SpawnersPart build_spawners(engine::World& w);

// The hit, revive and shot sounds.
struct SoundsPart {
  engine::Ref<engine::AudioSource> hit, revive, shot;
};
SoundsPart build_sounds(engine::Engine& engine);

// The in-game interface: the canvas every menu is on, the score, the pause
// control, the power-ups, the turn / fire / swap controls, the "HIT!" line
// and the no-network notice.
struct HudPart {
  engine::ObjectRef ui, gamecanvas;
  engine::Ref<engine::Text> score;
  engine::Ref<engine::Button> pause;
  engine::Ref<engine::Button> slow;
  engine::Ref<engine::Text> slow_count;
  engine::Ref<engine::Button> double_shoot;
  engine::Ref<engine::Text> double_count;
  engine::Ref<engine::Image> pressed;  // the colour of a running power-up's face
  // The power-ups' captions ("SLOW", "x2"); a running one's time left instead.
  engine::Ref<engine::Text> slow_icon, double_icon;
  engine::Ref<engine::Button> turn_left, turn_right, fire, swap;
  engine::Ref<engine::Text> controller_notice;  // "Controller connected: ..."
  engine::ObjectRef reviving;                   // "HIT! BACK IN A MOMENT"
  engine::ObjectRef no_internet;
  engine::Ref<engine::Text> no_internet_text;
};
HudPart build_hud(engine::World& w);

// The revive button's caption and the line under it, while the run's revive
// is still to come and once it is spent.
inline constexpr std::string_view kReviveCaption = "REVIVE";
inline constexpr std::string_view kReviveSpentCaption = "REVIVE USED";
inline constexpr std::string_view kReviveLine = "One revive per run";
inline constexpr std::string_view kReviveSpentLine = "Your revive is spent this run";

// The revive menu over its background: the offer (revive or skip), the
// restart that replaces it, and the advertising notice.
struct ReviveMenuPart {
  engine::ObjectRef background, menu;
  engine::Ref<engine::Text> final_score;
  engine::ObjectRef offer;  // hidden by Skip
  engine::Ref<engine::Button> revive, skip, restart;
  engine::Ref<engine::Text> no_revive_left;
  engine::Ref<engine::Text> once;
  engine::ObjectRef notice;
  engine::Ref<engine::Text> notice_text;
};
ReviveMenuPart build_revive_menu(engine::World& w, const HudPart& hud);

// Lays out the revive menu's bottom row: SKIP centred alone, or SKIP and
// RESTART side by side once the restart is offered.
class ReviveRow : public engine::Behaviour {
 public:
  engine::ObjectRef skip, restart;
  void update() override;
};

// The end of the run on the revive menu (name entry, save, leave) and the
// highscore table a save adds to. Leaves the revive menu hidden.
struct RunEndPart {
  engine::ObjectRef panel;
  engine::Ref<engine::TextField> name;
  engine::Ref<engine::Text> message, saved;
  engine::Ref<engine::Button> save, exit_to_menu;
  engine::Ref<engine::Button> fb, twitter, share;  // the run's share links and the screenshot
  engine::Ref<HighscoreTable> table;
};
RunEndPart build_run_end(engine::World& w, const HudPart& hud, const ReviveMenuPart& revive);

// The pause menu over its background, with the sound and vibration switches
// and the screenshot share.
struct PauseMenuPart {
  engine::ObjectRef background, menu;
  engine::Ref<engine::Button> resume, restart, exit, sound, vibration, share;
  engine::ObjectRef sound_on, sound_off, vibration_on, vibration_off;
};
PauseMenuPart build_pause_menu(engine::World& w, const HudPart& hud);

// What a desktop share tells the player: where the screenshot was saved and
// that the text is on the clipboard. Over every menu; starts hidden.
struct SharePart {
  engine::ObjectRef confirmation;
  engine::Ref<engine::Text> where;
  engine::Ref<engine::Button> ok;
};
SharePart build_share(engine::World& w, const HudPart& hud);

}  // namespace scenes
