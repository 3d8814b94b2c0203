#pragma once

#include <string>

#include "engine/core/world.h"

// The highscore table panel: a container of rows 31 units apart, scaled up so
// ten rows fill a phone screen, with its row template and `HighscoreTable`.
namespace highscore_panel {
engine::GameObject& build(engine::World& w, engine::GameObject& parent, const std::string& name);
}
