#include <cstdio>
#include <string>
#include <system_error>

#include "engine/render/font_locator.h"

namespace engine::render {

namespace {

std::filesystem::path ask_fontconfig(const char* command) {
  // The command line is a fixed string: nothing from outside reaches the shell.
  std::FILE* pipe = popen(command, "r");
  if (!pipe) return {};
  std::string out;
  char buf[512];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::filesystem::path find_font_file(FontWeight weight) {
  const bool bold = weight == FontWeight::Bold;
  std::filesystem::path debian = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                      : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (is_file(debian)) return debian;
  std::filesystem::path found =
      ask_fontconfig(bold ? "fc-match -f '%{file}' 'DejaVu Sans:bold' 2>/dev/null"
                          : "fc-match -f '%{file}' 'DejaVu Sans' 2>/dev/null");
  if (is_file(found)) return found;
  return {};
}

std::vector<std::filesystem::path> find_fallback_font_files(FontWeight weight) {
  const bool bold = weight == FontWeight::Bold;
  struct Candidate {
    const char* debian;
    const char* fontconfig;  // fc-list names only fonts of that family, never a substitute
  };
  const Candidate candidates[] = {
      {bold ? "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"
            : "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
       bold ? "fc-list -f '%{file}\\n' 'Noto Sans CJK SC:bold' 2>/dev/null | head -n 1"
            : "fc-list -f '%{file}\\n' 'Noto Sans CJK SC:regular' 2>/dev/null | head -n 1"},
      {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
       "fc-list -f '%{file}\\n' 'Noto Color Emoji' 2>/dev/null | head -n 1"},
  };
  std::vector<std::filesystem::path> found;
  for (const Candidate& c : candidates) {
    std::filesystem::path p = c.debian;
    if (!is_file(p)) p = ask_fontconfig(c.fontconfig);
    if (is_file(p)) found.push_back(std::move(p));
  }
  return found;
}

}  // namespace engine::render
