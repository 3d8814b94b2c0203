#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

class PlayerSpawner;

// Losing the window's focus or minimising it during a run opens the pause
// menu through the run controller's own pause (PlayerSpawner.Exit), so the
// time scale follows the same rules as a press of Pause. Nothing happens
// while the pause or revive menu is already open, or when the setting
// `pause_on_focus_loss` is off. A controller pulled out during a run pauses
// it the same way (whatever that setting says: the player's hands just left
// the game).
class FocusPause : public engine::Behaviour {
 public:
  engine::Ref<PlayerSpawner> run;
  engine::ObjectRef pausemenu;   // the pause menu's background
  engine::ObjectRef revivemenu;  // the revive menu

  void on_application_pause(bool paused) override;
  void update() override;

 private:
  void pause_run();
};
