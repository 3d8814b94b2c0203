#pragma once

// Moved to game/ui/ui_kit.h; kept until every include names the new place.
#include "game/ui/ui_kit.h"
