/*
 * Turns a granted reward into a revive. The grant only raises a flag, which the next frame or
 * physics step consumes; the menus then change at once, while the turret comes back through a
 * routine started here.
 */
#include "game/online/admob_rewarded.h"

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/physics/physics.h"
#include "engine/runtime/engine.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "game/arena/player.h"
#include "game/core/names.h"
#include "game/core/run_clock.h"
#include "game/core/shown.h"
#include "game/core/turret_revive.h"

void AdmobRewarded::update() {
  carry_out_grant();
}
void AdmobRewarded::fixed_update() {
  carry_out_grant();
}

void AdmobRewarded::carry_out_grant() {
  // Whichever comes first after the grant, a frame or a physics step, revives
  // once; a second grant before then is the same grant.
  if (!willrevive) return;
  Revive();
  // Cleared only after Revive returns, so a grant raised during that call is dropped as well.
  willrevive = false;
}

void AdmobRewarded::Revive() {
  // Once the allowance is spent, a further grant skips this block and only switches the menu to
  // its restart control.
  if (retry) {
    retry = false;
    hide(revivemenu);
    show(gamecanvas);
    if (auto* blur = world().find_component<engine::BlurEffect>(true)) blur->enabled = false;
    request_time_scale(engine(), ps, 1);
    if (audiosource2) audiosource2->play();
    start_routine(RevivePlayer2());
    hide(revivebg);
  }
  // The next death offers only the restart.
  hide(r);
  show(revivetext);
  show(restart);
}

engine::Routine AdmobRewarded::RevivePlayer2() {
  return revive_turret(
      0.2f,
      [this] {
        if (pp) {
          pp->OnPointerUpR();
          pp->OnPointerUpL();
        }
        if (a) a->set_bool(names::anim::kTryAgain, false);
        // Adds a random turn of up to a full circle to the spawn point's current angle.
        if (spawn) spawn->transform().rotate(engine().random().range(0.0f, 360.0f));
        show(player);
        if (b) b->set_interactable(true);
        request_time_scale(engine(), ps, 1);
        TurretLook{playersprite, reference, p}.show(false);
      },
      TurretLook{playersprite, reference, p});
}
