/*
 * Finds the font files on a desktop system by trying a fixed path first and asking fontconfig if
 * no regular file is there. The main font goes through the best match, which may be a substitute,
 * while the fallbacks go through the family list, which leaves a missing font out. Both queries
 * share one configuration, loaded by the first of them, and every result is checked on disk before
 * a finder returns it.
 */
#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>
#include <system_error>

#include "engine/render/font_locator.h"

namespace engine::render {

namespace {

// The error_code overload makes a path that can't be examined count as no file instead of
// throwing.
bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// The process's own fontconfig configuration, loaded on first use and let go
// at exit (fontconfig's implicit default one is never freed).
FcConfig* config() {
  // Owns the configuration, so copying is deleted: two owners would destroy it twice. A failed
  // load leaves null, which callers check for.
  struct Held {
    FcConfig* config = FcInitLoadConfigAndFonts();
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
      if (config) FcConfigDestroy(config);
    }
  };
  static const Held held;
  return held.config;
}

Pattern parse(const char* name) {
  return Pattern(FcNameParse(reinterpret_cast<const FcChar8*>(name)));
}

// The string belongs to the pattern; the returned path copies it and so outlives the pattern.
std::filesystem::path file_of(const FcPattern* font) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return {};
  return reinterpret_cast<const char*>(file);
}

}  // namespace

std::filesystem::path fontconfig_best_match(const char* name) {
  FcConfig* fc = config();
  Pattern pattern = parse(name);
  if (!fc || !pattern) return {};
  // Matching expects both substitutions first: the configuration's rules, then defaults for
  // whatever the name left unset.
  FcConfigSubstitute(fc, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern font(FcFontMatch(fc, pattern.get(), &result));
  if (!font || result != FcResultMatch) return {};
  return file_of(font.get());
}

std::filesystem::path fontconfig_first_listed(const char* name) {
  FcConfig* fc = config();
  Pattern pattern = parse(name);
  if (!fc || !pattern) return {};
  // Asks for the file property alone, the one file_of reads.
  std::unique_ptr<FcObjectSet, ObjectSetFree> wanted(FcObjectSetBuild(FC_FILE, nullptr));
  if (!wanted) return {};
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(fc, pattern.get(), wanted.get()));
  if (!fonts) return {};
  for (int i = 0; i < fonts->nfont; ++i) {
    auto file = file_of(fonts->fonts[i]);
    if (!file.empty()) return file;
  }
  return {};
}

std::filesystem::path find_font_file(FontWeight weight) {
  const bool bold = weight == FontWeight::Bold;
  std::filesystem::path debian = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                      : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (is_file(debian)) return debian;
  std::filesystem::path found = fontconfig_best_match(bold ? "DejaVu Sans:bold" : "DejaVu Sans");
  // A match can name a file that is gone, so it is checked like the fixed path.
  if (is_file(found)) return found;
  return {};
}

FallbackFonts fallback_fonts_state() {
  return FallbackFonts::Ready;
}

std::vector<std::filesystem::path> find_fallback_font_files(FontWeight weight) {
  const bool bold = weight == FontWeight::Bold;
  struct Candidate {
    const char* debian;
    const char* fontconfig;  // looked up by list: only fonts of that family
  };
  const Candidate candidates[] = {
      {bold ? "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
            : "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
       bold ? "Noto Sans CJK SC:bold" : "Noto Sans CJK SC:regular"},
      {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", "Noto Color Emoji"},
  };
  std::vector<std::filesystem::path> found;
  for (const Candidate& c : candidates) {
    std::filesystem::path p = c.debian;
    // With neither source, p ends up empty and is_file rejects it, so the later candidates keep
    // their order.
    if (!is_file(p)) p = fontconfig_first_listed(c.fontconfig);
    if (is_file(p)) found.push_back(std::move(p));
  }
  return found;
}

}  // namespace engine::render
