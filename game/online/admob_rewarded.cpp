#include "game/online/admob_rewarded.h"

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "game/arena/player.h"
#include "game/core/shown.h"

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
  willrevive = false;
}

void AdmobRewarded::Revive() {
  if (retry) {
    retry = false;
    hide(revivemenu);
    show(gamecanvas);
    if (auto* blur = world().find_component<engine::BlurEffect>(true)) blur->enabled = false;
    engine().clock().set_time_scale(1);
    if (audiosource2) audiosource2->play();
    start_routine(RevivePlayer2());
    hide(revivebg);
  }
  // The next death offers only the restart.
  hide(r);
  show(revivetext);
  show(restart);
}

void AdmobRewarded::show_turret_colour(bool visible) {
  if (!playersprite) return;
  if (!visible) {
    playersprite->color = engine::Color::clear();
  } else if (reference) {
    playersprite->color = reference->color;
  }
}

engine::Routine AdmobRewarded::RevivePlayer2() {
  constexpr float kBlinkInterval = 0.2f;
  co_await engine::wait_real_seconds(0.2f);
  if (pp) {
    pp->OnPointerUpR();
    pp->OnPointerUpL();
  }
  if (a) a->set_bool("tryagain", false);
  if (spawn) spawn->transform().rotate(engine().random().range(0.0f, 360.0f));
  show(player);
  if (b) b->set_interactable(true);
  engine().clock().set_time_scale(1);
  show_turret_colour(false);
  co_await engine::wait_real_seconds(kBlinkInterval);
  for (int step = 2; step <= 10; ++step) {
    show_turret_colour(step % 2 == 0);
    co_await engine::wait_real_seconds(kBlinkInterval);
  }
  if (p) p->set_trigger(false);
}
