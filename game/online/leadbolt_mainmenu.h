#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {
class Text;
}

class AdmobMainMenu;

// Hides groups of menu objects for one frame where an advertisement would
// have been shown, online only.
class LeadboltMainmenu : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> t;
  engine::ObjectRef adsloading;
  engine::ObjectRef optionmenu;
  engine::ObjectRef b1;
  engine::ObjectRef b2;
  engine::ObjectRef b3;
  engine::ObjectRef b4;
  engine::ObjectRef c1;
  engine::ObjectRef c2;
  engine::ObjectRef mainmenu;
  engine::Ref<AdmobMainMenu> a;

  void AdsLoad();
  void AdsLoad2();
  void InterstitialAd() {}
  void RewarderdAd() {}

 private:
  bool online();
  engine::Routine show_options_again();
  engine::Routine move_to_second_panel();
};
