#include "game/core/player_spawner.h"

#include "engine/core/random.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "game/arena/player.h"
#include "game/core/lbingame.h"
#include "game/core/names.h"
#include "game/core/run_clock.h"
#include "game/core/shown.h"
#include "game/core/turret_revive.h"

namespace {

constexpr float kPlayerBulletLife = 2.0f;  // game seconds

void play(const engine::Ref<engine::AudioSource>& source) {
  if (source) source->play();
}

}  // namespace

void PlayerSpawner::start() {
  engine().clock().set_time_scale(1);
  tryagain = true;
  retry = true;
  savenow = false;
  rr = world().find_with_tag(names::tag::kFlagHolder);
  InitializeFirebase();
  start_routine(cameraanim());
}

engine::Routine PlayerSpawner::cameraanim() {
  co_await engine::wait_real_seconds(0.2f);
  if (camerastart) camerastart->set_bool(names::anim::kStart, true);
}

void PlayerSpawner::fixed_update() {
  // Player bullets live 2 s of game time from the first step they are seen
  // in; rescheduling every step is harmless because the earliest time wins.
  world().find_all_with_tag(names::tag::kBullet, bullets_found_);
  kill.clear();
  for (engine::GameObject* bullet : bullets_found_) {
    kill.emplace_back(bullet);
    world().destroy_after(*bullet, kPlayerBulletLife);
  }
}

void PlayerSpawner::set_blur(bool on) {
  if (auto* blur = world().find_component<engine::BlurEffect>(true)) blur->enabled = on;
}

void PlayerSpawner::Spawner() {
  if (tryagain) {
    // The first hit of a run is forgiven: freeze, then come back by itself.
    play(audiosource);
    if (a) a->set_bool(names::anim::kTryAgain, true);
    start_routine(RevivePlayer());
    tryagain = false;
  } else {
    set_blur(true);
    show(revivemenu);
    hide(gamecanvas);
    play(audiosource);
    show(revivebg);
    engine().clock().set_time_scale(0);
  }
  if (b) b->set_interactable(false);
  hide(player);
  if (p) p->set_trigger(true);
  engine().clock().set_time_scale(0);
}

void PlayerSpawner::R() {
  menu_revive(ReviveWith::R2);
}
void PlayerSpawner::ReviveOn() {
  menu_revive(ReviveWith::RevivePlayer2);
}
void PlayerSpawner::Revive() {
  menu_revive(ReviveWith::RevivePlayer2);
}

void PlayerSpawner::menu_revive(ReviveWith routine) {
  if (!retry) {
    // One menu revive per run; after that the menu only offers the restart.
    hide(r);
    show(revivetext);
    show(restart);
    return;
  }
  retry = false;
  hide(revivemenu);
  show(gamecanvas);
  set_blur(false);
  // The turret is still down for the revive's first 0.2 s, so this leaves
  // the clock stopped; the turret's return starts it.
  request_time_scale(engine(), this, 1);
  play(audiosource2);
  start_routine(routine == ReviveWith::R2 ? R2() : RevivePlayer2());
  hide(revivebg);
}

void PlayerSpawner::bring_turret_back() {
  if (pp) {
    pp->right = false;
    pp->left = false;
  }
  if (a) a->set_bool(names::anim::kTryAgain, false);
  if (spawn) spawn->transform().rotate(engine().random().range(0.0f, 360.0f));
  show(player);
  if (b) b->set_interactable(true);
  // Under the pause menu the clock stays stopped until Resume.
  request_time_scale(engine(), this, 1);
  turret_look().show(false);
}

TurretLook PlayerSpawner::turret_look() const {
  return {playersprite, reference, p};
}

void PlayerSpawner::make_turret_solid() {
  if (p) p->set_trigger(false);
}

// The three revives share their blinking tail; they differ in what comes
// before it.
engine::Routine PlayerSpawner::RevivePlayer() {
  return revive_turret(
      2.0f, [this] { bring_turret_back(); }, turret_look());
}

engine::Routine PlayerSpawner::R2() {
  request_time_scale(engine(), this, 1);
  return revive_turret(
      0.2f, [this] { bring_turret_back(); }, turret_look());
}

engine::Routine PlayerSpawner::RevivePlayer2() {
  return revive_turret(
      0.2f, [this] { bring_turret_back(); }, turret_look());
}

// A revive in game time, kept for scenes that want one; nothing starts it.
engine::Routine PlayerSpawner::Spawn() {
  hide(player);
  if (p) p->set_trigger(true);
  co_await engine::wait_seconds(2.0f);
  if (spawn) spawn->transform().rotate(engine().random().range(0.0f, 360.0f));
  show(player);
  if (b) b->set_interactable(true);
  co_await engine::wait_seconds(2.0f);
  make_turret_solid();
}

void PlayerSpawner::Skip() {
  hide(restart);
  hide(revivetext);
  retry = true;
  hide(ttext);
  hide(tex);
  hide(revivebutton);
  store_power_up_counts();
  show(i);
}

void PlayerSpawner::RetryEnd() {
  auto* flags = rr ? rr->get<lbingame>() : nullptr;
  if (flags && flags->adsfailed) {
    flags->adsfailed = false;
    show(ttext);
    if (text) text->set_text("Ads failed to load. Try again !!");
  } else {
    hide(ttext);
  }
}

void PlayerSpawner::Restart() {
  engine().scenes().load(names::scene::kGame);
}

void PlayerSpawner::Exit() {
  engine().clock().set_time_scale(0);
  show(pausemenu);
}

void PlayerSpawner::KilledEnemies() {
  ++k1;
}

void PlayerSpawner::store_power_up_counts() {
  // Stored as the labels show them: the readers decide what a bad text means.
  auto& prefs = engine().prefs();
  if (slomocount) prefs.set_string(names::pref::kSlomo, slomocount->text);
  if (doubleshootcount) prefs.set_string(names::pref::kDoubleShoot, doubleshootcount->text);
}
