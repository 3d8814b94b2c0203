#include "game/arena/score_starter.h"

// Nothing to do at creation or in any frame: the scene only keeps the link.
