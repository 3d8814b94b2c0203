#pragma once

// From the splash to the menu, the menu scene's manager and the loading
// screen's dots.
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class Text;
struct SceneLoad;
}  // namespace engine

// The splash: every frame starts another `waitforscene`; the first to end
// (3.5 s of real time after the first frame) loads the menu.
class tamsu : public engine::Behaviour {
 public:
  void update() override;

 private:
  engine::Routine waitforscene();
};

// The menu scene's manager: holds the time scale at 0, signs in to the games
// service, plays, exits and resets the highscore table.
class GameManager : public engine::Behaviour {
 public:
  engine::ObjectRef HighScore;   // the highscore screen
  engine::ObjectRef canvas;      // the menu canvas that Back shows again
  engine::ObjectRef LoadScreen;  // the loading screen
  engine::ObjectRef mainmenu;    // the main menu panel
  engine::ObjectRef canvasmenu;  // the menu's canvas
  float progress = 0.0f;         // load progress of the game scene, 0..1

  void awake() override;
  void update() override;

  void Play();
  void RESET();
  void Back();
  void Exit();
  void Achievement();
  void Leaderboard();

 private:
  engine::Routine LoadAsynchronously();
  engine::Routine waittoexit();
  std::shared_ptr<engine::SceneLoad> load_;
};

// The loading screen's dots: overlapping `load` routines make a steady loop.
class Loading : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> t;  // the label that shows the dots

  void awake() override;
  void update() override;

 private:
  engine::Routine load();
};
