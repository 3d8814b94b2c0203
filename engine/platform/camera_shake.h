#pragma once

// Moved to engine/scene/camera_shake.h; kept until every include names the new place.
#include "engine/scene/camera_shake.h"
