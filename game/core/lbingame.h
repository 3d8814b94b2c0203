#pragma once

#include "engine/core/behaviour.h"

// The flag holder on the object tagged "lb". It lives for the whole
// application: the first one made survives every scene load, and any later
// copy (each load of a scene that holds one) removes itself.
class lbingame : public engine::Behaviour {
 public:
  bool revive = false;  // set when the first flag holder is made; unread
  // Set only by an advertising integration when an advertisement failed;
  // the run controller shows its notice once and clears it.
  bool adsfailed = false;

  // The one live flag holder, or null.
  static lbingame* instance;

  void InterstitialAd() {}
  void RewarderdAd() {}

  void awake() override;
  void on_destroy() override;
};
