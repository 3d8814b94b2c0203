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

}  // namespace services::cloud
