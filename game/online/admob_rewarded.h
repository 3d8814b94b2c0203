#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class Animator;
class AudioSource;
class Button;
class Collider2D;
class SpriteRenderer;
class Text;
}  // namespace engine

class Player;
class PlayerSpawner;

// The rewarded revive. No advertising network is called: whatever grants the
// reward calls UserChoseToWatchAd, and the revive follows in the next frame
// or physics step. It keeps its own allowance of one revive per scene load.
//
// Its routine must outlive the revive menu it hides, so this behaviour
// belongs on an object that stays active (not on the revive menu itself).
class AdmobRewarded : public engine::Behaviour {
 public:
  engine::ObjectRef text;
  engine::Ref<engine::Text> t;
  engine::Ref<PlayerSpawner> ps;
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
  engine::ObjectRef player;
  engine::ObjectRef spawn;
  engine::Ref<engine::Collider2D> p;
  engine::Ref<engine::Animator> a;
  engine::Ref<engine::Button> b;
  bool willrevive = false;
  bool retry = true;

  void UserChoseToWatchAd() { willrevive = true; }
  void Revive();
  engine::Routine RevivePlayer2();

  void update() override;
  void fixed_update() override;

 private:
  void carry_out_grant();
};
