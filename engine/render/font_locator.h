#pragma once

#include <filesystem>
#include <vector>

#include "engine/render/render_types.h"

namespace engine::render {

// Where DejaVu Sans (or its bold face) lives on this machine: the Debian path
// first, then whatever fontconfig names. Empty when neither has it. The
// browser build's copy is packed into it (font_locator_web.cpp).
std::filesystem::path find_font_file(FontWeight weight);

// The fonts text falls back to, per glyph, for what DejaVu Sans lacks, in
// this order: Noto Sans CJK (Chinese, Japanese, Korean) and Noto Color Emoji.
// Each is looked for at its Debian path, then through fontconfig; those not
// installed are left out, so the list may be empty.
std::vector<std::filesystem::path> find_fallback_font_files(FontWeight weight);

}  // namespace engine::render
