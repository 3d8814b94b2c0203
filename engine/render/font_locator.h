#pragma once

#include <filesystem>

#include "engine/render/render_types.h"

namespace engine::render {

// Where DejaVu Sans (or its bold face) lives on this machine: the Debian path
// first, then whatever fontconfig names. Empty when neither has it.
std::filesystem::path find_font_file(FontWeight weight);

}  // namespace engine::render
