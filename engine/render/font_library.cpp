/*
 * Maps a weight and pixel size to one of a fixed set of slots and fills that slot with a glyph
 * atlas on demand. choose builds the atlas at once, or completes what build_step began over
 * several calls; both go through open_slot, which starts SDL_ttf and opens the first font of the
 * chain. cover then takes the Choice and adds the code points a text needs, opening the slot's
 * fallback fonts when one is missing. A slot that fails stays failed, so later calls return
 * quickly without an atlas.
 */
#include "engine/render/font_library.h"

#include <optional>
#include <string>

#include "engine/core/log.h"
#include "engine/render/font_locator.h"
#include "engine/render/utf8.h"

namespace engine::render {

namespace {

// Code points that only join or select the look of their neighbours: they
// draw nothing and take no room.
// The blocks of emoji pictographs (faces, animals, symbols, flags).
bool pictograph(char32_t cp) {
  // The second range also holds plain symbols such as U+2605. Those the first font has are in the
  // atlas from the start, so cover skips them before it asks here.
  return (cp >= 0x1F000 && cp <= 0x1FAFF) || (cp >= 0x2600 && cp <= 0x27BF);
}

// cover tests this before it asks any font, so a font that gives one of these a visible shape adds
// no ink for it.
bool invisible(char32_t cp) {
  return (cp >= 0x200B && cp <= 0x200F) || cp == 0x2060 || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         (cp >= 0xE0020 && cp <= 0xE007F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

}  // namespace

FontChain FontChain::installed() {
  FontChain chain;
  for (FontWeight weight : {FontWeight::Regular, FontWeight::Bold}) {
    auto& list = weight == FontWeight::Bold ? chain.bold : chain.regular;
    // If no primary file is found, the first fallback takes index 0 and becomes the face text is
    // set in.
    if (auto primary = find_font_file(weight); !primary.empty()) list.push_back(primary);
    for (auto& p : find_fallback_font_files(weight)) {
      // The list size before the push is the index this font is about to get: after a primary and
      // one other fallback it is 2.
      if (p.filename().string().find("Emoji") != std::string::npos)
        chain.emoji_face = static_cast<int>(list.size());
      list.push_back(std::move(p));
    }
  }
  // Both weights find the same fallbacks, so the emoji font has one index.
  if (chain.regular.size() != chain.bold.size()) chain.emoji_face = -1;
  // Lists of equal length are taken to line up; if one weight lacks its primary, its fallbacks sit
  // one place lower and a shared index would pick the wrong font.
  return chain;
}

FontLibrary::FontLibrary() = default;

// Marking the chain as known keeps files from replacing it with the installed one.
FontLibrary::FontLibrary(FontChain chain) : chain_(std::move(chain)), chain_known_(true) {}

FontLibrary::~FontLibrary() {
  // Members are destroyed after this body runs, so fonts are closed by hand here, while SDL_ttf is
  // still running.
  for (Slot& s : slots_) {
    s.font.reset();
    s.fallbacks.clear();
  }
  // SDL_ttf counts its users, so each library gives back its own start.
  if (ttf_ready_) TTF_Quit();
}

bool FontLibrary::ensure_ttf() {
  if (ttf_ready_) return true;
  // A failed start is remembered, so it is tried and logged once per library.
  if (ttf_failed_) return false;
  if (TTF_Init() != 0) {
    ttf_failed_ = true;
    log_error(std::string("Text is off: the font library did not start: ") + TTF_GetError());
    return false;
  }
  ttf_ready_ = true;
  return true;
}

int FontLibrary::atlas_for(FontWeight weight, float pixel_size, int& atlas_size) {
  // Starts at the largest size, which serves any request above the table. Size 23 takes atlas 22,
  // since 23 * 0.95 = 21.85; size 24 needs 22.8 and takes 30. Bold slots follow the regular ones,
  // so bold at 23 is slot 8 + 2 = 10.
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
  return slots_[static_cast<std::size_t>(atlas_for(weight, pixel_size, atlas_size))].atlas !=
         nullptr;
}

// The three arguments must come from the same atlas_for call: the slot keeps its font open at this
// size for later glyphs.
bool FontLibrary::open_slot(int index, FontWeight weight, int atlas_size) {
  Slot& s = slot(index);
  if (s.font) return true;
  if (ensure_ttf()) {
    const auto& chain = files(weight);
    if (!chain.empty()) s.font.reset(TTF_OpenFont(chain.front().c_str(), atlas_size));
    if (s.font) TTF_SetFontHinting(s.font.get(), TTF_HINTING_LIGHT);
  }
  if (!s.font) {
    s.failed = true;  // a broken font is tried once
    if (!reported_missing_font_) {
      reported_missing_font_ = true;
      log_error("Text is off: DejaVu Sans could not be loaded (install fonts-dejavu-core)");
    }
  }
  return s.font != nullptr;
}

bool FontLibrary::build_step(FontWeight weight, float pixel_size, int glyphs) {
  int atlas_size = 0;
  const int index = atlas_for(weight, pixel_size, atlas_size);
  Slot& s = slot(index);
  // A failed slot also answers true, so a caller that repeats until true comes to an end.
  if (s.atlas || s.failed) return true;
  if (!s.building) {
    if (!open_slot(index, weight, atlas_size)) return true;
    s.building = std::make_unique<FontAtlas::Builder>(s.font.get(), atlas_size);
  }
  // The count must be above 0 or the build makes no progress. With 32 per call, the 220 code
  // points of the first set take seven calls, and the seventh also packs the atlas.
  if (!s.building->step(glyphs)) return false;
  s.atlas = s.building->finish();
  s.building.reset();
  s.failed = !s.atlas;
  return true;
}

FontLibrary::Choice FontLibrary::choose(FontWeight weight, float pixel_size) {
  int atlas_size = 0;
  const int index = atlas_for(weight, pixel_size, atlas_size);
  Slot& s = slot(index);
  if (!s.atlas && !s.failed) {
    // Whatever a build spread over frames has not done yet is done now.
    if (s.building || open_slot(index, weight, atlas_size)) {
      if (!s.building) s.building = std::make_unique<FontAtlas::Builder>(s.font.get(), atlas_size);
      s.atlas = s.building->finish();
      s.building.reset();
      s.failed = !s.atlas;
      if (s.failed && !reported_missing_font_) {
        reported_missing_font_ = true;
        log_error("Text is off: DejaVu Sans could not be loaded (install fonts-dejavu-core)");
      }
    }
  }
  // Without an atlas the Choice keeps its defaults, a null atlas and slot -1, which cover and
  // atlas_of both check for.
  Choice c;
  if (!s.atlas) return c;
  c.atlas = s.atlas.get();
  c.slot = index;
  c.scale = pixel_size / static_cast<float>(atlas_size);
  return c;
}

}  // namespace engine::render

namespace engine::render {

const std::vector<std::filesystem::path>& FontLibrary::files(FontWeight weight) {
  if (!chain_known_) {
    chain_ = FontChain::installed();
    chain_known_ = true;
  }
  return weight == FontWeight::Bold ? chain_.bold : chain_.regular;
}

std::filesystem::path FontLibrary::face_file(FontWeight weight, int face) {
  const auto& chain = files(weight);
  if (face < 0 || face >= static_cast<int>(chain.size())) return {};
  return chain[static_cast<std::size_t>(face)];
}

void FontLibrary::open_fallbacks(int index) {
  Slot& s = slot(index);
  if (s.fallbacks_opened) return;
  // Set before the fonts are opened, so one that fails is not tried and logged again for this
  // slot.
  s.fallbacks_opened = true;
  const bool bold = index >= static_cast<int>(kSizes.size());
  // Undoes the numbering of atlas_for: slot 10 is bold, and 10 % 8 = 2 gives size 22.
  const int size = kSizes[static_cast<std::size_t>(index % static_cast<int>(kSizes.size()))];
  const auto& chain = files(bold ? FontWeight::Bold : FontWeight::Regular);
  // Face 0 is the slot's own font, so face i of the chain ends up at fallbacks[i - 1].
  for (std::size_t i = 1; i < chain.size(); ++i) {
    // A font that does not open keeps its place, so face numbers stay the chain's.
    FontHandle font(TTF_OpenFont(chain[i].c_str(), size));
    if (!font)
      log_error("A fallback font could not be opened: " + chain[i].string() + ": " +
                TTF_GetError());
    s.fallbacks.push_back(std::move(font));
  }
}

bool FontLibrary::lacks(const Choice& choice, std::string_view utf8) const {
  if (!choice.atlas) return false;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = next_codepoint(utf8, i);
    // The same test cover uses to skip a code point. One left unmarked while fallbacks are pending
    // keeps this true, so cover is tried again.
    if (cp >= 0x20 && !choice.atlas->has_glyph(cp) && !choice.atlas->is_missing(cp)) return true;
  }
  return false;
}

bool FontLibrary::cover(const Choice& choice, std::string_view utf8) {
  if (!choice.atlas || choice.slot < 0) return false;
  Slot& s = slot(choice.slot);
  // The Choice holds a const atlas, so changes go through the slot, which must belong to the
  // library that made the Choice.
  FontAtlas& atlas = *s.atlas;
  bool changed = false;
  std::optional<FallbackFonts> fallbacks;  // asked once, when a glyph needs them
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = next_codepoint(utf8, i);
    if (cp < 0x20 || atlas.has_glyph(cp) || atlas.is_missing(cp)) continue;
    if (invisible(cp)) {
      // Leaves changed alone: a blank adds an entry but no pixels, so an existing texture still
      // matches.
      atlas.add_blank(cp);
      continue;
    }
    // A fallback still on its way leaves the glyph unmarked, to be tried
    // again when the text is next drawn.
    if (!fallbacks) fallbacks = s.fallbacks_opened ? FallbackFonts::Ready : fallback_fonts_state();
    const FallbackFonts state = *fallbacks;
    if (state == FallbackFonts::Ready) open_fallbacks(choice.slot);
    const auto font_of = [&](int face) -> TTF_Font* {
      if (face == 0) return s.font.get();
      if (face < 1 || face > static_cast<int>(s.fallbacks.size())) return nullptr;
      return s.fallbacks[static_cast<std::size_t>(face - 1)].get();
    };
    const auto try_face = [&](int face) {
      TTF_Font* font = font_of(face);
      return font && TTF_GlyphIsProvided32(font, static_cast<Uint32>(cp)) &&
             atlas.add(font, static_cast<std::uint8_t>(face), cp);
    };
    // With the emoji font at face 2, U+1F600 is tried there before face 0. Both -1 and 0 skip this
    // step; face 0 comes first in the loop anyway.
    bool found = pictograph(cp) && chain_.emoji_face > 0 && try_face(chain_.emoji_face);
    for (int face = 0; face <= static_cast<int>(s.fallbacks.size()) && !found; ++face)
      found = try_face(face);
    if (!found && state != FallbackFonts::Pending) atlas.mark_missing(cp);
    changed = changed || found;
  }
  return changed;
}

}  // namespace engine::render
