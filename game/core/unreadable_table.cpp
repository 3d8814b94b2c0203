#include "game/core/unreadable_table.h"

#include <chrono>
#include <ctime>
#include <string>

#include "engine/core/log.h"
#include "engine/core/plain_file.h"

namespace {

std::string utc_stamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

}  // namespace

std::optional<std::filesystem::path> set_aside_unreadable_table(const std::filesystem::path& folder,
                                                                std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // A name no file (nor link) holds yet, made with the text and synced: the
  // fresh table goes over the stored one only once this copy is on the disk.
  const std::string stem = "highscoreTable.unreadable-" + utc_stamp();
  std::filesystem::path file = folder / (stem + ".json");
  engine::NewFile made = engine::create_plain_file(file, text);
  for (int n = 1; made == engine::NewFile::Taken && n < 1000; ++n) {
    file = folder / (stem + "-" + std::to_string(n) + ".json");
    made = engine::create_plain_file(file, text);
  }
  if (made == engine::NewFile::Written) {
    engine::log_error("The stored highscore table could not be read; it was kept in " +
                      file.string() + " and a new table is started");
    return file;
  }
  engine::log_error("The stored highscore table could not be read, nor kept in " + file.string() +
                    "; it is left as it is");
  return std::nullopt;
}
