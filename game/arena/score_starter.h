#pragma once

#include "engine/core/behaviour.h"
#include "engine/core/object.h"

// Holds the score object for the scene; it has no behaviour of its own.
class ScoreStarter : public engine::Behaviour {
 public:
  engine::ObjectRef score;  // the running score label's object (set by the scene)
};
