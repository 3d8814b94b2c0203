#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace services::cloud {

// A random id of `length` lower-case hex digits.
std::string random_hex_id(std::size_t length);

// The id kept in `file`: read when present, otherwise made now and written
// there, so it stays the same for this installation. When the file cannot
// be written the new id is still returned (and an error logged); it then
// lasts for this run only.
std::string kept_id(const std::filesystem::path& file, std::size_t length);

}  // namespace services::cloud
