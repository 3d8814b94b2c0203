#include <emscripten.h>

#include <string>
#include <system_error>

#include "engine/core/web_paths.h"
#include "engine/render/font_locator.h"

namespace engine::render {

namespace {

// A subset of Noto Sans CJK (the common Chinese, Japanese and Korean
// characters, about 8,000; scripts/web-cjk-font.py) served beside the
// program but not packed into it: the page fetches it the first time a text
// needs a character DejaVu lacks, and writes it here.
const std::string& cjk_font_file() {
  static const std::string file = (web_data_folder() / "fonts" / "korvan-cjk.otf").string();
  return file;
}

}  // namespace

// The browser build carries DejaVu Sans in its packed data; emoji beyond
// DejaVu's own few show its missing mark (a colour emoji font weighs 10 MB).
std::filesystem::path find_font_file(FontWeight weight) {
  return web_data_folder() / "fonts" /
         (weight == FontWeight::Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
}

// Both weights fall back to the one CJK face.
std::vector<std::filesystem::path> find_fallback_font_files(FontWeight) {
  return {std::filesystem::path(cjk_font_file())};
}

FallbackFonts fallback_fonts_state() {
  static bool asked = false;
  std::error_code ec;
  if (std::filesystem::exists(cjk_font_file(), ec)) return FallbackFonts::Ready;
  if (!asked) {
    asked = true;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    MAIN_THREAD_ASYNC_EM_ASM(
        {
          if (Module.korvanFetchFallbackFont) Module.korvanFetchFallbackFont(UTF8ToString($0));
        },
        cjk_font_file().c_str());
  }
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  return MAIN_THREAD_EM_ASM_INT({ return Module.korvanFallbackFontFailed ? 1 : 0; }) != 0
             ? FallbackFonts::Unavailable
             : FallbackFonts::Pending;
}

}  // namespace engine::render
