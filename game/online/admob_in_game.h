#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Text;
}

class PauseMenu;
class PlayerSpawner;

// The game scene's exits where interstitial advertisements would stand.
// No advertising network is called; the request operations are empty.
class AdmobInGame : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> t;
  engine::ObjectRef text;
  engine::Ref<PlayerSpawner> p;
  engine::ObjectRef adsloading;
  engine::ObjectRef c1;
  engine::Ref<PauseMenu> pausemenu;

  // Leaves through the pause menu: the run is recorded, then the counts.
  void ExitAds();
  // Leaves from the revive menu.
  void ExitAds2();

  void RequestInterstitial() {}
  void RequestInterstitialexit() {}
  void RequestInterstitialexit2() {}
  void GameOver() {}
  void GameOver2() {}
  void GameOver3() {}
};
