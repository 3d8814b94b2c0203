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
  engine::ObjectRef text;                            // the advertising notice
  engine::Ref<engine::Text> t;                       // the advertising notice's text
  engine::Ref<PlayerSpawner> ps;                     // the run controller
  engine::ObjectRef revivemenu;                      // the revive menu
  engine::ObjectRef gamecanvas;                      // the in-game interface
  engine::Ref<engine::AudioSource> audiosource2;     // the revive sound
  engine::ObjectRef revivebg;                        // the revive menu's background
  engine::ObjectRef r;                               // the revive control
  engine::ObjectRef revivetext;                      // the "no revive left" line
  engine::ObjectRef restart;                         // the restart control
  engine::Ref<Player> pp;                            // the turret's turning
  engine::Ref<engine::SpriteRenderer> playersprite;  // the turret's sprite
  engine::Ref<engine::SpriteRenderer> reference;     // the turret's normal colour
  engine::ObjectRef player;                          // the turret
  engine::ObjectRef spawn;                           // the turret's spawn point
  // The turret's collider, made solid again at the end of the revive.
  engine::Ref<engine::Collider2D> p;
  engine::Ref<engine::Animator> a;  // the turret's animator
  engine::Ref<engine::Button> b;    // the fire control
  bool willrevive = false;          // a reward was granted and the revive follows
  bool retry = true;                // this scene's rewarded revive is still unused

  void UserChoseToWatchAd() { willrevive = true; }
  void Revive();
  engine::Routine RevivePlayer2();

  void update() override;
  void fixed_update() override;

 private:
  void carry_out_grant();
};
