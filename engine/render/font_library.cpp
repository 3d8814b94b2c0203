#include "engine/render/font_library.h"

#include <string>

#include "engine/core/log.h"
#include "engine/render/font_locator.h"

namespace engine::render {

FontLibrary::FontLibrary() = default;

FontLibrary::~FontLibrary() {
  for (Slot& s : slots_) s.font.reset();
  // SDL_ttf counts its users, so each library gives back its own start.
  if (ttf_ready_) TTF_Quit();
}

bool FontLibrary::ensure_ttf() {
  if (ttf_ready_) return true;
  if (ttf_failed_) return false;
  if (TTF_Init() != 0) {
    ttf_failed_ = true;
    log_error(std::string("Text is off: the font library did not start: ") + TTF_GetError());
    return false;
  }
  ttf_ready_ = true;
  return true;
}

int FontLibrary::slot_of(FontWeight weight, float pixel_size, int& atlas_size) {
  int bucket = static_cast<int>(kSizes.size()) - 1;
  for (int i = 0; i < static_cast<int>(kSizes.size()); ++i) {
    // A little under the atlas size still reads crisply when shrunk.
    if (static_cast<float>(kSizes[static_cast<std::size_t>(i)]) >= pixel_size * 0.95f) {
      bucket = i;
      break;
    }
  }
  atlas_size = kSizes[static_cast<std::size_t>(bucket)];
  return (weight == FontWeight::Bold ? static_cast<int>(kSizes.size()) : 0) + bucket;
}

bool FontLibrary::has(FontWeight weight, float pixel_size) const {
  int atlas_size = 0;
  return slots_[static_cast<std::size_t>(slot_of(weight, pixel_size, atlas_size))].atlas != nullptr;
}

FontLibrary::Choice FontLibrary::choose(FontWeight weight, float pixel_size) {
  int atlas_size = 0;
  const int index = slot_of(weight, pixel_size, atlas_size);
  Slot& s = slot(index);
  if (!s.atlas && !s.failed) {
    s.failed = true;  // until proven otherwise, so a broken font is tried once
    if (ensure_ttf()) {
      const auto path = find_font_file(weight);
      if (!path.empty()) s.font.reset(TTF_OpenFont(path.c_str(), atlas_size));
      if (s.font) {
        TTF_SetFontHinting(s.font.get(), TTF_HINTING_LIGHT);
        s.atlas = FontAtlas::build(s.font.get(), atlas_size);
        s.failed = !s.atlas;
      }
      if (s.failed && !reported_missing_font_) {
        reported_missing_font_ = true;
        log_error("Text is off: DejaVu Sans could not be loaded (install fonts-dejavu-core)");
      }
    }
  }
  Choice c;
  if (!s.atlas) return c;
  c.atlas = s.atlas.get();
  c.slot = index;
  c.scale = pixel_size / static_cast<float>(atlas_size);
  return c;
}

}  // namespace engine::render
