/*
 * Writes a text to a new, uniquely named file in a folder and hands back its path only when the
 * whole write succeeded.
 */
#include "game/core/unreadable_table.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

#include "engine/core/log.h"

namespace {

std::string utc_stamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

std::filesystem::path free_name(const std::filesystem::path& folder) {
  const std::string stem = "highscoreTable.unreadable-" + utc_stamp();
  std::filesystem::path candidate = folder / (stem + ".json");
  std::error_code ec;
  // On a failed check `exists` gives false, so an unreachable folder ends the search and the write
  // reports the failure.
  for (int n = 1; std::filesystem::exists(candidate, ec); ++n) {
    candidate = folder / (stem + "-" + std::to_string(n) + ".json");
  }
  return candidate;
}

}  // namespace

std::optional<std::filesystem::path> set_aside_unreadable_table(const std::filesystem::path& folder,
                                                                std::string_view text) {
  std::error_code ec;
  // The error is ignored here, since a missing folder makes the open below fail.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = free_name(folder);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // Tested after the close, which flushes the buffer, so a late failure such as a full disk
    // counts too.
    if (out) {
      engine::log_error("The stored highscore table could not be read; it was kept in " +
                        file.string() + " and a new table is started");
      return file;
    }
  }
  // Removes what a partial write may have left.
  std::filesystem::remove(file, ec);
  engine::log_error("The stored highscore table could not be read, nor kept in " + file.string() +
                    "; it is left as it is");
  return std::nullopt;
}
