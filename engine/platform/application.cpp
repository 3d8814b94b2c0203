/*
 * Builds a file address from a path one byte at a time, so a multi-byte character becomes several
 * escapes.
 */
#include "engine/platform/application.h"

namespace engine {

std::string file_url(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : path.string()) {
    const auto c = static_cast<unsigned char>(ch);
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (kept) {
      out += ch;
    } else {
      out += '%';
      // High four bits first, then the low four: a space, 0x20, becomes %20.
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace engine
