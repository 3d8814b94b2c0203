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
  engine::Ref<engine::Text> t;   // kept for the design; unused
  engine::ObjectRef adsloading;  // kept for the design; unused
  engine::ObjectRef optionmenu;  // the options menu, hidden for a frame by AdsLoad
  engine::ObjectRef b1;          // a menu object hidden for a frame by AdsLoad
  engine::ObjectRef b2;          // a menu object hidden for a frame by AdsLoad
  engine::ObjectRef b3;          // a menu object hidden for a frame by AdsLoad
  engine::ObjectRef b4;          // a menu object hidden for a frame by AdsLoad
  engine::ObjectRef c1;          // a menu object hidden by AdsLoad2, and kept hidden
  engine::ObjectRef c2;          // a menu object hidden by AdsLoad2 and shown a frame later
  engine::ObjectRef mainmenu;    // the main menu panel, hidden by AdsLoad2
  engine::Ref<AdmobMainMenu> a;  // kept for the design; unused

  void AdsLoad();
  void AdsLoad2();
  void InterstitialAd() {}
  void RewarderdAd() {}

 private:
  bool online();
  engine::Routine show_options_again();
  engine::Routine move_to_second_panel();
};
