#pragma once

#include <span>

namespace korvan {

// The window's icon: packaging/icons/korvan-128.png, built into the program
// (the generated window_icon_png.cpp), so a moved binary still has it.
std::span<const unsigned char> window_icon_png();

}  // namespace korvan
