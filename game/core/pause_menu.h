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
  engine::ObjectRef pausemenu;
  engine::ObjectRef SoundOn;
  engine::ObjectRef SoundOff;
  engine::ObjectRef Von;
  engine::ObjectRef Voff;
  engine::ObjectRef tryagain;
  engine::Ref<engine::AudioSource> a;
  engine::Ref<Score> s;
  engine::ObjectRef gamecanvas;
  engine::Ref<engine::Text> slomocount;
  engine::Ref<engine::Text> doubleshootcount;
  engine::Ref<Player> pp;
  engine::Ref<PlayerSpawner> p;

  void Resume();
  void Restart();
  void Exit();
  void SoundChange();
  void VibrateChange();
  void SaveData();

  void awake() override;
  void update() override;
};
