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
  engine::Ref<engine::Text> t;       // the advertising notice's text
  engine::ObjectRef text;            // the advertising notice
  engine::Ref<PlayerSpawner> p;      // the run controller
  engine::ObjectRef adsloading;      // an advertisement's loading notice; not in the scene
  engine::ObjectRef c1;              // a further notice to hide; not in the scene
  engine::Ref<PauseMenu> pausemenu;  // the pause menu behaviour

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
