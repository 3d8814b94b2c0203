/*
 * Joins the objects of the built scene parts to the behaviours that run the game, by adding
 * behaviours or filling ones the parts already hold, then setting their fields and button
 * handlers. Later wirings read the references that earlier ones returned, through GameBehaviours,
 * which the caller has to fill between the calls. The run controller and the ripple come before
 * the score, the score before the pause menu, and the pause menu before the advertising and the
 * controls. References are copied at the moment of wiring, so one stored in GameBehaviours too
 * late stays empty in whatever was wired before.
 */
#include "game/scenes/game_wiring.h"

#include <functional>
#include <string>

#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/arena/largeenemy_spawner.h"
#include "game/arena/player.h"
#include "game/arena/player_shoot.h"
#include "game/arena/score.h"
#include "game/arena/score_starter.h"
#include "game/arena/shoot2.h"
#include "game/arena/small_enemy_spawner.h"
#include "game/core/focus_pause.h"
#include "game/core/highscore_table.h"
#include "game/core/names.h"
#include "game/core/pause_menu.h"
#include "game/core/player_spawner.h"
#include "game/effects/hue_shift.h"
#include "game/effects/particle_plexus.h"
#include "game/effects/ripple_post_processor.h"
#include "game/frontend/native_share.h"
#include "game/online/ad_events.h"
#include "game/online/ad_stubs.h"
#include "game/online/admob_in_game.h"
#include "game/online/admob_rewarded.h"
#include "game/online/leadbolt_ingame.h"
#include "game/scenes/arena_prefabs.h"
#include "game/scenes/run_controls.h"
#include "game/scenes/scene_helpers.h"
#include "game/scenes/scene_values.h"
#include "game/ui/palette.h"

namespace scenes {

using engine::GameObject;
namespace sv = scene_values;

namespace {

// Appends to the button's handlers and replaces none, so one button can carry several operations,
// and wiring the same button twice would add its operation twice.
void bind(engine::Button& b, std::function<void()> fn) {
  b.on_click.push_back(std::move(fn));
}

// A handler that calls an operation of a behaviour, through a reference that
// reads null once the behaviour is gone.
template <class T>
std::function<void()> op(const engine::Ref<T>& ref, void (T::*fn)()) {
  return [ref, fn] {
    if (T* t = ref.get()) (t->*fn)();
  };
}

}  // namespace

// The revive button, the "no revive left" text and the restart button are dereferenced to reach
// their objects, so those three must be set before this is called. The other members are plain
// copies and may be empty. The run controller and the rewarded revive both call this, so a changed
// source here reaches both.
ReviveObjects revive_objects(const GameParts& parts) {
  const TurretPart& turret = parts.turret;
  ReviveObjects o;
  o.player = turret.turret;
  o.spawn = turret.spawn;
  o.p = turret.collider;
  o.a = turret.animator;
  o.b = parts.hud.fire;
  o.revivemenu = parts.revive.menu;
  o.gamecanvas = parts.hud.gamecanvas;
  o.audiosource2 = parts.sounds.revive;
  o.revivebg = parts.revive.background;
  o.r = parts.revive.revive->object();
  o.revivetext = parts.revive.no_revive_left->object();
  o.restart = parts.revive.restart->object();
  o.pp = turret.player;
  o.playersprite = turret.sprite;
  o.reference = turret.reference;
  return o;
}

void wire_spawners(const GameParts& parts) {
  const SpawnersPart& s = parts.spawners;
  s.small->timebtwnshots = sv::kSmallSpawnerFirst;
  s.small->spawnenemysmall = arena_prefabs::small_enemy();
  s.small->spawnpoint = s.small_point;
  s.large->spawnenemylarge = arena_prefabs::large_enemy();
  s.large->spawnpoint = s.large_point;
}

// The ripple is created as a child of the camera's object. The caller stores the returned
// reference as `made.ripple`, which wire_score() hands on to the score.
engine::Ref<RipplePostProcessor> wire_ripple(engine::World& w, const GameParts& parts) {
  auto& ripple = w.create("Ripple", parts.camera.camera.get()).add<RipplePostProcessor>();
  ripple.RippleMaterial = parts.camera.ripple;
  ripple.bullet = parts.turret.turret;
  return ripple;
}

void wire_backdrop_effects(const GameParts& parts) {
  GameObject* web = parts.arena.web.get();
  // A scene without a web gets neither effect, and that is not an error.
  if (!web) return;
  auto& plexus = web->add<ParticlePlexus>();
  plexus.MaxDistance = sv::kWebMaxDistance;
  plexus.lineRendererTemplate = parts.arena.web_line;
  auto& hue = web->add<HueCycle>();
  hue.h = sv::kWebHueRate;
  hue.s = sv::kWebHueSaturation;
}

// Comes early among the wirings, because the reference it returns is what the turret, score, pause
// menu, advertising, sharing and controls use as `made.run`. It reads the revive button's object
// and the `once` text without a check, so the revive menu part must be built first.
engine::Ref<PlayerSpawner> wire_run_controller(engine::World& w, const GameParts& parts) {
  const HudPart& hud = parts.hud;
  const ReviveMenuPart& revive = parts.revive;
  const RunEndPart& end = parts.run_end;
  GameObject& controller = w.create("PlayerSpawner");
  controller.set_tag(names::tag::kRunController);
  auto& ps = controller.add<PlayerSpawner>();
  assign_revive_objects(ps, revive_objects(parts));
  // The offer object fills two fields of the behaviour, this one and `revivebutton` below. The
  // notice and its text are likewise each given to a pair of fields, so replacing one of these
  // objects means changing both assignments.
  ps.revive = revive.offer;
  ps.i = end.panel;
  ps.h = end.table;
  ps.t = hud.score;
  ps.slomocount = hud.slow_count;
  ps.doubleshootcount = hud.double_count;
  ps.tt = end.name;
  ps.pausemenu = parts.pause.background;
  ps.audiosource = parts.sounds.hit;
  ps.ps = parts.turret.shooter;
  ps.revivebutton = revive.offer;
  ps.tt2 = end.message;
  ps.savetext = end.saved;
  ps.tex = revive.once->object();
  ps.ttext = revive.notice;
  ps.ttext2 = revive.notice;
  ps.text = revive.notice_text;
  ps.text2 = revive.notice_text;
  ps.camerastart = parts.camera.animator;
  auto& focus_pause = controller.add<FocusPause>();
  focus_pause.run = ps;
  focus_pause.pausemenu = parts.pause.background;
  focus_pause.revivemenu = revive.menu;

  // Shows "HIT!" while the automatic revive's pause runs.
  auto& show_hit = controller.add<scene_helpers::ShowWhile>();
  show_hit.animator = parts.turret.animator;
  show_hit.parameter = names::anim::kTryAgain;
  show_hit.target = hud.reviving;
  // A spent revive looks spent before it is pressed: a grey face, its
  // caption and the line under it say so. A press still does what it did
  // (`R`: hides it and shows "No revive left this run" with RESTART).
  engine::Ref<engine::Image> face = revive.revive->object().get<engine::Image>();
  // The caption is not a member of the parts, so it is looked up by its object name. Renaming that
  // object leaves `caption` empty, and the handler below then skips the caption without a message.
  engine::GameObject* caption_object = w.find_by_name("ReviveLabel", true);
  engine::Ref<engine::Text> caption =
      caption_object ? caption_object->get<engine::Text>() : nullptr;
  auto& spent_look = controller.add<scene_helpers::EveryFrame>();
  // The handler keeps its own state in `shown_spent`, which is why it is mutable, and writes to
  // the interface only when the look has to change. It starts as false, matching a revive that is
  // still available.
  spent_look.fn = [run = engine::Ref<PlayerSpawner>(ps), face, caption, once = revive.once,
                   shown_spent = false]() mutable {
    const PlayerSpawner* r = run.get();
    // `retry` true means a revive is left, so the look is right when `retry` and `shown_spent`
    // differ. With `shown_spent` false, `retry` turning false makes them equal: the code goes on,
    // sets `shown_spent` to true and paints the spent look. On the next frame they differ again
    // and it returns. A `retry` that turns true later restores the normal look in the same way.
    if (!r || r->retry != shown_spent) return;
    shown_spent = !r->retry;
    if (face) face->color = shown_spent ? palette::kButtonSpent : palette::kButtonGood;
    if (caption) caption->set_text(shown_spent ? kReviveSpentCaption : kReviveCaption);
    if (once) once->set_text(shown_spent ? kReviveSpentLine : kReviveLine);
  };
  // The final score on the revive menu follows the running score.
  auto& mirror = controller.add<scene_helpers::EveryFrame>();
  // `shown` holds the last score copied, without the suffix, because the target's own text could
  // not be compared with the source: "12.5" is written as "12.5 s". It starts empty, so an empty
  // score text leaves the target as it was.
  mirror.fn = [from = hud.score, to = revive.final_score, shown = std::string()]() mutable {
    if (!from || !to || shown == from->text) return;
    shown = from->text;
    to->text.assign(shown).append(" s");
  };
  return ps;
}

// Fills behaviours that already sit on the turret, so `player`, `shooter` and `extra` must be set
// in the part. Call it after wire_run_controller(), or the shooter is left with an empty `p`.
void wire_turret(const GameParts& parts, const GameBehaviours& made) {
  const TurretPart& t = parts.turret;
  t.player->rot = sv::kTurnStep;
  PlayerShoot& shooter = *t.shooter;
  shooter.shootbullet = arena_prefabs::player_bullet();
  shooter.shootposition = t.muzzle1;
  shooter.shootposition2 = t.muzzle2;
  shooter.shootanimation = arena_prefabs::hit_effect();
  shooter.swap1 = t.swap1;
  shooter.swap2 = t.swap2;
  shooter.p = made.run;
  t.extra->shootbullet = arena_prefabs::player_bullet();
  t.extra->shootposition = t.extra_muzzle;
}

// Needs `made.run` and `made.ripple`, and returns the reference that the pause menu and the slow
// and double controls use. The `double_shoot` and `slow` buttons and the score text are
// dereferenced for their objects, so they must exist.
engine::Ref<Score> wire_score(engine::World& w, const GameParts& parts,
                              const GameBehaviours& made) {
  const HudPart& hud = parts.hud;
  GameObject& timer = w.create("Score");
  auto& score = timer.add<Score>();
  score.score = hud.score;
  score.dbno = hud.double_count;
  score.slomono = hud.slow_count;
  score.shootpoint = parts.turret.muzzle2;
  // Both shoot points are the second muzzle; the first one goes only to the shooter, in
  // wire_turret().
  score.sp1 = parts.turret.muzzle2;
  score.dbpressed = hud.pressed;
  score.dbp = hud.double_shoot->object().get<engine::Image>();
  score.slowp = hud.slow->object().get<engine::Image>();
  score.bd = hud.double_shoot;
  score.sm = hud.slow;
  score.pausemenu = parts.pause.background;
  score.a = parts.camera.music;
  score.pp = made.run;
  score.r = made.ripple;
  score.anim = parts.turret.glow;
  timer.add<ScoreStarter>().score = hud.score->object();
  return score;
}

// Runs after wire_score() and wire_run_controller(), whose references it copies. The behaviour
// goes on the menu object itself, while `pausemenu` is the separate background object, the same
// one given to the run controller, the focus pause and the score.
engine::Ref<PauseMenu> wire_pause_menu(const GameParts& parts, const GameBehaviours& made) {
  const PauseMenuPart& menu = parts.pause;
  auto& pause = menu.menu->add<PauseMenu>();
  pause.pausemenu = menu.background;
  pause.SoundOn = menu.sound_on;
  pause.SoundOff = menu.sound_off;
  pause.Von = menu.vibration_on;
  pause.Voff = menu.vibration_off;
  pause.tryagain = parts.hud.pause->object();
  pause.a = parts.camera.music;
  pause.s = made.score;
  pause.gamecanvas = parts.hud.gamecanvas;
  pause.slomocount = parts.hud.slow_count;
  pause.doubleshootcount = parts.hud.double_count;
  pause.pp = parts.turret.player;
  pause.p = made.run;
  return pause;
}

// Needs `made.run` and `made.pause`. The rewarded revive gets the same set of objects as the run
// controller, through assign_revive_objects(), so both act on the same turret and menu.
engine::Ref<AdmobInGame> wire_advertising(engine::World& w, const GameParts& parts,
                                          const GameBehaviours& made) {
  const ReviveMenuPart& revive = parts.revive;
  GameObject& ads = w.create("Ads");
  auto& rewarded = ads.add<AdmobRewarded>();
  assign_revive_objects(rewarded, revive_objects(parts));
  rewarded.text = revive.notice;
  rewarded.t = revive.notice_text;
  rewarded.ps = made.run;
  auto& in_game = ads.add<AdmobInGame>();
  in_game.t = revive.notice_text;
  in_game.text = revive.notice;
  in_game.p = made.run;
  in_game.pausemenu = made.pause;
  auto& notice = ads.add<LeadboltIngame>();
  notice.t = parts.hud.no_internet_text;
  notice.text = parts.hud.no_internet;
  notice.p = made.run;
  ads.add<AdEvents>().p = made.run;
  // Where revive advertisements were once set up; it does nothing.
  if (revive.menu) revive.menu->add<LeadboltReviveads>();
  // Both ways out of a run pass where an interstitial advertisement would
  // stand; no advertisement is shown.
  const engine::Ref<AdmobInGame> ref(in_game);
  // Both exit buttons are dereferenced without a check, unlike the share buttons in
  // wire_sharing(), so a scene that calls this must have built them.
  bind(*parts.pause.exit, op(ref, &AdmobInGame::ExitAds));
  bind(*parts.run_end.exit_to_menu, op(ref, &AdmobInGame::ExitAds2));
  return ref;
}

// The buttons here are optional: one that is empty is skipped, so a scene may leave out a share,
// confirm or social control. The two social handlers go to the run controller, which makes
// `made.run` a precondition for them.
engine::Ref<NativeShare> wire_sharing(engine::World& w, const GameParts& parts,
                                      const GameBehaviours& made) {
  auto& share = w.create("NativeShare").add<NativeShare>();
  const engine::Ref<NativeShare> ref(share);
  const SharePart& confirm = parts.share;
  // The handler holds its own references and checks them when it runs, since the confirmation may
  // be gone by then. The path is written before the box is shown, so the box never appears with an
  // older path.
  share.on_desktop_share = [box = confirm.confirmation,
                            where = confirm.where](const std::filesystem::path& file) {
    if (where) where->set_text(file.string());
    if (box) box->set_active(true);
  };
  if (confirm.ok)
    bind(*confirm.ok, [box = confirm.confirmation] {
      if (box) box->set_active(false);
    });
  for (const engine::Ref<engine::Button>& control : {parts.run_end.share, parts.pause.share})
    if (control) bind(*control, op(ref, &NativeShare::ShareBtnPress));
  if (parts.run_end.fb) bind(*parts.run_end.fb, op(made.run, &PlayerSpawner::FB));
  if (parts.run_end.twitter) bind(*parts.run_end.twitter, op(made.run, &PlayerSpawner::Twitter));
  return ref;
}

// The handlers copy the references in `made`, so run, score and pause must be filled by now; an
// empty one leaves a button that does nothing when pressed. The buttons themselves are
// dereferenced unchecked, which means the whole heads-up display, revive menu, run end and pause
// menu must exist.
void wire_controls(const GameParts& parts, const GameBehaviours& made) {
  const HudPart& hud = parts.hud;
  const engine::Ref<Player> player = parts.turret.player;
  hud.turn_left->on_pointer_down.push_back(op(player, &Player::OnPointerDownL));
  hud.turn_left->on_pointer_up.push_back(op(player, &Player::OnPointerUpL));
  hud.turn_right->on_pointer_down.push_back(op(player, &Player::OnPointerDownR));
  hud.turn_right->on_pointer_up.push_back(op(player, &Player::OnPointerUpR));
  // The fire control shoots on touch, not on release: a tap must feel instant.
  hud.fire->on_pointer_down.push_back([shooter = parts.turret.shooter, shot = parts.sounds.shot] {
    if (!shooter) return;
    shooter->Shoot();
    if (shot) {
      // The pan follows the turret's bearing at this shot, and is set before play() so that the
      // sound starts with it.
      shot->set_pan(run_controls::bearing_pan(shooter->transform().rotation()));
      shot->play();
    }
  });
  bind(*hud.swap, op(parts.turret.shooter, &PlayerShoot::Swap));
  bind(*hud.pause, op(made.run, &PlayerSpawner::Exit));
  bind(*hud.slow, op(made.score, &Score::slow));
  bind(*hud.double_shoot, op(made.score, &Score::DoubleShoot));
  bind(*parts.revive.revive, op(made.run, &PlayerSpawner::R));
  // Skip carries two operations on one button: `Skip` is added first and `RetryEnd` second, so
  // keep the order of these two lines.
  bind(*parts.revive.skip, op(made.run, &PlayerSpawner::Skip));
  bind(*parts.revive.skip, op(made.run, &PlayerSpawner::RetryEnd));
  bind(*parts.revive.restart, op(made.run, &PlayerSpawner::Restart));
  bind(*parts.run_end.save, op(made.run, &PlayerSpawner::SaveNow));
  const PauseMenuPart& pause = parts.pause;
  bind(*pause.resume, op(made.pause, &PauseMenu::Resume));
  bind(*pause.restart, op(made.pause, &PauseMenu::Restart));
  bind(*pause.sound, op(made.pause, &PauseMenu::SoundChange));
  bind(*pause.vibration, op(made.pause, &PauseMenu::VibrateChange));

  // Keyboard and controller: a focus ring on the revive menu (with the name
  // entry inside it) and on the pause menu, whose Resume already answers
  // Escape / Start; the name entry's own keys; the key captions.
  auto& revive_scope = parts.revive.menu->add<engine::FocusScope>();
  revive_scope.first = parts.revive.revive;
  auto& pause_scope = pause.menu->add<engine::FocusScope>();
  pause_scope.first = pause.resume;
  pause_scope.priority = 1;
  // Works on the same name field that the run controller holds as `tt`, and on the same save
  // button that is bound to `SaveNow` above.
  auto& entry = parts.run_end.panel->add<run_controls::NameEntry>();
  entry.panel = parts.run_end.panel;
  entry.field = parts.run_end.name;
  entry.save = parts.run_end.save;
  hud.ui->add<run_controls::KeyHints>();
  hud.ui->add<run_controls::ControllerNotice>().label = hud.controller_notice;
  // Sits on the fire button beside the touch handler above and gets the same shooter and shot
  // sound, so a change of either has to be made in both places.
  auto& hold = hud.fire->object().add<run_controls::HoldToFire>();
  hold.fire = hud.fire;
  hold.shooter = parts.turret.shooter;
  hold.shot = parts.sounds.shot;
  hold.interval = sv::kHoldFireInterval;
}

}  // namespace scenes
