#pragma once

#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

class PlayerSpawner;

// An advertising network's event handler: any event revives through the run
// controller. Nothing registers it with a network.
class AdEvents : public engine::Behaviour {
 public:
  engine::Ref<PlayerSpawner> p;  // the run controller

  void onAppLovinEventReceived(std::string_view e);
};
