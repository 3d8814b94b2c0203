#include "services/cloud/database_url.h"

namespace services::cloud {

DatabaseLocation resolve_database_url(std::string_view url,
                                      const std::filesystem::path& data_folder) {
  DatabaseLocation location;
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    location.kind = DatabaseLocation::Kind::PostgreSql;
    return location;
  }
  if (url.starts_with("sqlite:")) {
    url.remove_prefix(7);
  } else if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    location.kind = DatabaseLocation::Kind::Unsupported;
    location.scheme = std::string(url.substr(0, scheme_end));
    return location;
  }
  const std::filesystem::path file = url.empty() ? std::filesystem::path(kEmbeddedDatabaseFile)
                                                 : std::filesystem::path(std::string(url));
  location.file = file.is_absolute() ? file : data_folder / file;
  return location;
}

}  // namespace services::cloud
