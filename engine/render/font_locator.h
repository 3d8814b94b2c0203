#pragma once

#include <filesystem>
#include <vector>

#include "engine/render/render_types.h"

namespace engine::render {

// Where DejaVu Sans (or its bold face) lives on this machine: the Debian path
// Where DejaVu Sans (or its bold face) lives on this machine: the Debian path
// first, then fontconfig's best match, asked in-process. Empty when neither
// has it. The browser build's copy is packed into it (font_locator_web.cpp).
std::filesystem::path find_font_file(FontWeight weight);

// The fonts text falls back to, per glyph, for what DejaVu Sans lacks, in
// this order: Noto Sans CJK (Chinese, Japanese, Korean) and Noto Color Emoji.
// Each is looked for at its Debian path, then through fontconfig; those not
// installed are left out, so the list may be empty.
std::vector<std::filesystem::path> find_fallback_font_files(FontWeight weight);

// Whether the fallback fonts can be opened now. The desktop's are installed
// files (Ready). The browser's CJK font is not in the first download: the
// first ask has the page fetch it, Pending until it is there; meanwhile the
// text shows DejaVu's missing mark and asks again when next drawn. A fetch
// that failed is Unavailable: what DejaVu lacks stays marked missing.
enum class FallbackFonts { Ready, Pending, Unavailable };
FallbackFonts fallback_fonts_state();

// fontconfig, asked in-process, by a name in its own pattern syntax
// ("DejaVu Sans:bold"): the best match (the font, else its closest
// substitute), and the first installed font of exactly that family (never a
// substitute). Empty when there is none.
std::filesystem::path fontconfig_best_match(const char* name);
std::filesystem::path fontconfig_first_listed(const char* name);

}  // namespace engine::render
