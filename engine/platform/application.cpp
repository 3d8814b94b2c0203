#include "engine/platform/application.h"

#include <string_view>
#include <system_error>

namespace engine {

std::string file_url(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : path.string()) {
    // Unsigned, so a byte of 0x80 or more cannot give a negative index into kHex; a space (0x20)
    // becomes %20.
    const auto c = static_cast<unsigned char>(ch);
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (kept) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::filesystem::path file_url_path(const std::string& url) {
  constexpr std::string_view kScheme = "file://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return {};
  std::string path;
  for (std::size_t i = kScheme.size(); i < url.size(); ++i) {
    // An incomplete or non-hex escape is copied through as it stands: "%4" at the end stays "%4",
    // while "%41" becomes "A".
    if (url[i] == '%' && i + 2 < url.size() && hex_value(url[i + 1]) >= 0 &&
        hex_value(url[i + 2]) >= 0) {
      path += static_cast<char>(hex_value(url[i + 1]) * 16 + hex_value(url[i + 2]));
      i += 2;
    } else {
      path += url[i];
    }
  }
  return path;
}

std::string url_unopenable_reason(const std::string& url) {
  if (url.empty()) return "no address is configured";
  const std::filesystem::path file = file_url_path(url);
  if (file.empty()) return {};
  // With an error code the query does not throw; a failed lookup counts as no file.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return file.string() + " is not there";
  return {};
}

}  // namespace engine
