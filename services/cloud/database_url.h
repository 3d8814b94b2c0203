#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace services::cloud {

// Where a database address points.
//   "" / "sqlite:"       the embedded file in the data folder
//   "PATH", "sqlite:PATH" an embedded file (relative paths are relative to
//                         the data folder)
//   "postgresql://...", "postgres://..."  the server backend
//   "host=db dbname=korvan ..."           the server backend too: a libpq
//                         keyword string (a word, then '='), never a file
// Anything else with a "scheme://" is refused.
struct DatabaseLocation {
  enum class Kind { Embedded, PostgreSql, Unsupported };
  Kind kind = Kind::Embedded;
  std::filesystem::path file;  // Embedded only
  std::string scheme;          // Unsupported only, for the error text
};

inline constexpr const char* kEmbeddedDatabaseFile = "cloud_database.sqlite3";

DatabaseLocation resolve_database_url(std::string_view url,
                                      const std::filesystem::path& data_folder);

// True for a libpq keyword string: it starts with a keyword and '='
// ("host=db password=..."). A file whose name looks like one is written
// "sqlite:NAME".
bool is_keyword_string(std::string_view url);

// The address as a log line or an error may show it: every password replaced
// by "***". Covers the user part of "scheme://user:password@host" (up to the
// last '@', so an unencoded '@' in the password is hidden too), "password="
// in the query ("?password=...", "&sslpassword=...") and the keywords of a
// keyword string (password=secret, password = 'a b', quotes and backslash
// escapes as libpq reads them). Every line that shows an address goes
// through this function.
std::string redact_database_url(std::string_view url);
// A connection error as libpq words it, with the address redacted wherever
// it repeats it (an address it cannot parse comes back whole, password and
// all, inside its message).
std::string redact_connection_error(std::string_view error, std::string_view url);

}  // namespace services::cloud
