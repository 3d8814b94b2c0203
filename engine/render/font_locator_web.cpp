#include "engine/core/web_paths.h"
#include "engine/render/font_locator.h"

namespace engine::render {

// The browser build carries DejaVu Sans in its packed data. The CJK and emoji
// fonts are left out: together they weigh over 25 MB, six times the whole
// game, so in the browser those characters show DejaVu's missing-glyph box.
std::filesystem::path find_font_file(FontWeight weight) {
  return web_data_folder() / "fonts" /
         (weight == FontWeight::Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
}

std::vector<std::filesystem::path> find_fallback_font_files(FontWeight) {
  return {};
}

}  // namespace engine::render
