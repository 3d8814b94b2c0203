#include "services/cloud/database_url.h"

#include <cctype>

namespace services::cloud {

namespace {

constexpr std::string_view kHidden = "***";

bool is_space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// A URI scheme: a letter, then letters, digits, '+', '-' or '.'.
bool is_scheme(std::string_view s) {
  if (s.empty() || std::isalpha(static_cast<unsigned char>(s[0])) == 0) return false;
  for (const char c : s)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.')
      return false;
  return true;
}

bool ends_with_password(std::string_view key) {
  constexpr std::string_view kWord = "password";
  if (key.size() < kWord.size()) return false;
  const auto tail = key.substr(key.size() - kWord.size());
  for (std::size_t i = 0; i < kWord.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kWord[i]) return false;
  return true;
}

// Replaces the value of every key ending in "password" of a URI's query
// (pairs split by '&', ending at '#').
void redact_query(std::string& url, std::size_t from) {
  std::size_t q = url.find('?', from);
  if (q == std::string::npos) return;
  std::size_t pos = q + 1;
  while (pos <= url.size()) {
    std::size_t end = url.find_first_of("&#", pos);
    if (end == std::string::npos) end = url.size();
    const std::size_t eq = url.find('=', pos);
    if (eq != std::string::npos && eq < end &&
        ends_with_password(std::string_view(url).substr(pos, eq - pos))) {
      url.replace(eq + 1, end - eq - 1, kHidden);
      end = eq + 1 + kHidden.size();
    }
    if (end >= url.size() || url[end] == '#') return;
    pos = end + 1;
  }
}

// Replaces the value of every keyword ending in "password" of a keyword
// string, quoted or not. Reading follows libpq: spaces around '=', a value
// in single quotes with backslash escapes, or up to the next space.
std::string redact_keywords(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (is_space(s[i])) {
      out += s[i++];
      continue;
    }
    // A keyword (anything up to a space or '='), then optional spaces, '='.
    const std::size_t key_start = i;
    while (i < s.size() && !is_space(s[i]) && s[i] != '=') ++i;
    const std::string_view key = s.substr(key_start, i - key_start);
    std::size_t j = i;
    while (j < s.size() && is_space(s[j])) ++j;
    if (j >= s.size() || s[j] != '=') {
      out += key;
      continue;
    }
    out += s.substr(key_start, j + 1 - key_start);
    i = j + 1;
    while (i < s.size() && is_space(s[i])) out += s[i++];
    // The value.
    const std::size_t value_start = i;
    if (i < s.size() && s[i] == '\'') {
      ++i;
      while (i < s.size() && s[i] != '\'') i += (s[i] == '\\' && i + 1 < s.size()) ? 2 : 1;
      if (i < s.size()) ++i;  // the closing quote
    } else {
      while (i < s.size() && !is_space(s[i])) i += (s[i] == '\\' && i + 1 < s.size()) ? 2 : 1;
    }
    if (ends_with_password(key))
      out += kHidden;
    else
      out += s.substr(value_start, i - value_start);
  }
  return out;
}

}  // namespace

bool is_keyword_string(std::string_view url) {
  std::size_t i = 0;
  while (i < url.size() && is_space(url[i])) ++i;
  const std::size_t word = i;
  if (i >= url.size() || std::isalpha(static_cast<unsigned char>(url[i])) == 0) return false;
  while (i < url.size() && is_word_char(url[i])) ++i;
  if (i == word) return false;
  while (i < url.size() && is_space(url[i])) ++i;
  return i < url.size() && url[i] == '=';
}

std::string redact_database_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || is_keyword_string(url)) return redact_keywords(url);
  std::string out(url);
  const std::size_t start = scheme_end + 3;
  // The query first, so an '@' inside a query password is gone before the
  // user part is looked for.
  redact_query(out, start);
  // The user part ends at the last '@': a password may hold an unencoded '@'
  // (or '/' or '?'). Hiding too much is better than showing a secret.
  const std::size_t at = out.rfind('@');
  if (at != std::string::npos && at >= start) {
    const std::size_t colon = out.find(':', start);
    if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, kHidden);
  }
  return out;
}

std::string redact_connection_error(std::string_view error, std::string_view url) {
  std::string out(error);
  if (url.empty()) return out;
  const std::string hidden = redact_database_url(url);
  for (std::size_t at = out.find(url); at != std::string::npos;
       at = out.find(url, at + hidden.size()))
    out.replace(at, url.size(), hidden);
  return out;
}

DatabaseLocation resolve_database_url(std::string_view url,
                                      const std::filesystem::path& data_folder) {
  DatabaseLocation location;
  if (url.starts_with("postgresql://") || url.starts_with("postgres://") ||
      is_keyword_string(url)) {
    location.kind = DatabaseLocation::Kind::PostgreSql;
    return location;
  }
  if (url.starts_with("sqlite:")) {
    url.remove_prefix(7);
  } else if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    location.kind = DatabaseLocation::Kind::Unsupported;
    // Only a real scheme is named: text before "://" may be a user's secret.
    const std::string_view scheme = url.substr(0, scheme_end);
    location.scheme = is_scheme(scheme) ? std::string(scheme) : "(not a scheme)";
    return location;
  }
  const std::filesystem::path file = url.empty() ? std::filesystem::path(kEmbeddedDatabaseFile)
                                                 : std::filesystem::path(std::string(url));
  location.file = file.is_absolute() ? file : data_folder / file;
  return location;
}

}  // namespace services::cloud
