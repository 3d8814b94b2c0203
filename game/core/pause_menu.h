#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class AudioSource;
class Text;
}  // namespace engine

class Player;
class PlayerSpawner;
class Score;

// The game scene's pause menu, opened by the run controller's Exit. It is
// meant to sit on the menu's own panel: while it runs it keeps the game
// interface's `tryagain` control hidden.
class PauseMenu : public engine::Behaviour {
 public:
  engine::ObjectRef pausemenu;                 // the pause menu's background
  engine::ObjectRef SoundOn;                   // the sound switch's "on" face
  engine::ObjectRef SoundOff;                  // the sound switch's "off" face
  engine::ObjectRef Von;                       // the vibration switch's "on" face
  engine::ObjectRef Voff;                      // the vibration switch's "off" face
  engine::ObjectRef tryagain;                  // the pause control
  engine::Ref<engine::AudioSource> a;          // the music
  engine::Ref<Score> s;                        // the survival timer
  engine::ObjectRef gamecanvas;                // the in-game interface
  engine::Ref<engine::Text> slomocount;        // the slow-motion counter label
  engine::Ref<engine::Text> doubleshootcount;  // the double-shoot counter label
  engine::Ref<Player> pp;                      // the turret's turning
  engine::Ref<PlayerSpawner> p;                // the run controller

  void Resume();
  void Restart();
  void Exit();
  void SoundChange();
  void VibrateChange();
  void SaveData();

  void awake() override;
  void update() override;
};
