#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

namespace engine {
class Text;
}

class PlayerSpawner;

// Tells the player, when the game scene starts offline, that the online
// parts (records, advertisements) need a connection.
class LeadboltIngame : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> t;   // the no-network notice's text
  engine::ObjectRef text;        // the no-network notice
  engine::Ref<PlayerSpawner> p;  // the run controller

  void InterstitialAd() {}
  void RewarderdAd() {}

  void awake() override;
};
