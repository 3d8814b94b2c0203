/*
 * Carries out the pause menu's controls: resuming, restarting or leaving the run, and switching
 * sound and vibration. Neither switch has a flag of its own; its state is whichever of its two
 * faces is shown. While the menu runs, update hides `tryagain` again each time, and Resume brings
 * it back.
 */
#include "game/core/pause_menu.h"

#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/platform/vibration.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "game/arena/player.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/core/run_clock.h"
#include "game/core/shown.h"
#include "game/frontend/gpgs_ids.h"
#include "services/games/games_service.h"

namespace {

void set_blur(engine::World& world, bool on) {
  if (auto* blur = world.find_component<engine::BlurEffect>(true)) blur->enabled = on;
}

}  // namespace

void PauseMenu::awake() {
  hide(tryagain);
}

void PauseMenu::update() {
  hide(tryagain);
}

void PauseMenu::Resume() {
  set_blur(world(), false);
  if (a) {
    // Keeps the player's sound choice: music restarts only if the "off" face is not showing.
    if (shown_self(SoundOff)) {
      a->pause();
    } else {
      a->play();
    }
  }
  // Hidden before `tryagain` is shown: were this behaviour still updating, it would hide that
  // control again.
  hide(pausemenu);
  show(tryagain);
  show(gamecanvas);
  // A turn button held when the menu opened never sees its release.
  if (pp) {
    pp->left = false;
    pp->right = false;
  }
  // Closing the menu restarts the clock, unless the turret is still down or
  // the revive menu is open behind it: then their own ending does.
  request_time_scale(engine(), p, 1);
}

// Leaves the clock alone; PlayerSpawner::start sets the time scale to 1 in the newly loaded scene.
void PauseMenu::Restart() {
  set_blur(world(), false);
  hide(pausemenu);
  show(gamecanvas);
  engine().scenes().load(names::scene::kGame);
}

void PauseMenu::Exit() {
  if (p) p->SaveTime();
  engine().scenes().load(names::scene::kMenu);
}

void PauseMenu::SoundChange() {
  if (shown_self(SoundOn)) {
    hide(SoundOn);
    show(SoundOff);
    if (a) a->pause();
  } else if (shown_self(SoundOff)) {
    // Reached only through the else: a second plain `if` would see the face just shown above and
    // switch straight back.
    show(SoundOn);
    hide(SoundOff);
    if (a) a->play();
  }
}

void PauseMenu::VibrateChange() {
  if (auto* games = engine().service<services::games::GamesService>()) {
    // The callback holds its own copy of `p` instead of `this`, and counts the report whatever
    // result it is given.
    games->report_progress(GPGSIds::achievement_bug_fixer, 100.0, [spawner = p](bool) {
      if (spawner) ++spawner->achvmnt;
    });
  }
  if (shown_self(Von)) {
    hide(Von);
    show(Voff);
    engine().vibration().cancel();
  } else if (shown_self(Voff)) {
    show(Von);
    hide(Voff);
    engine().vibration().vibrate(100);
  }
}

// Stores the label texts unchanged; a missing label leaves its stored count as it was.
void PauseMenu::SaveData() {
  auto& prefs = engine().prefs();
  if (slomocount) prefs.set_string(names::pref::kSlomo, slomocount->text);
  if (doubleshootcount) prefs.set_string(names::pref::kDoubleShoot, doubleshootcount->text);
}
