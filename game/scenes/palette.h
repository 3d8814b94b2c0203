#pragma once

// Moved to game/ui/palette.h; kept until every include names the new place.
#include "game/ui/palette.h"
