#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/prefs/pref_value.h"

struct sqlite3;

namespace engine {

// The SQLite file behind the preference store. It only loads and writes
// batches; the store itself keeps the values in memory.
class PrefFile {
 public:
  ~PrefFile();
  PrefFile(const PrefFile&) = delete;
  PrefFile& operator=(const PrefFile&) = delete;

  // Opens `file`, creating its folders and the file as needed, and fills
  // `loaded` with what it holds. A damaged file is renamed to
  // "<file>.damaged-<YYYYMMDD-HHMMSS>" and a fresh one started. Returns null
  // when the file cannot be used for writing; the reason is logged once, and
  // `loaded` keeps whatever could still be read.
  static std::unique_ptr<PrefFile> open(const std::filesystem::path& file, PrefMap& loaded);

  struct WriteError {
    int code = 0;  // SQLite's extended result code: tells one failure kind from another
    std::string message;
  };

  // One transaction: every row goes first when `clear_first`, then each key
  // of `changed` is written with its value in `values`, or deleted when it
  // has none there. Nothing is written when any step fails.
  bool write(bool clear_first, const std::set<std::string, std::less<>>& changed,
             const PrefMap& values, WriteError& error);

 private:
  explicit PrefFile(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// "<file>.damaged-<stamp>", with "-2", "-3"... when that name is taken, so an
// earlier set-aside file is never replaced.
std::filesystem::path damaged_file_name(const std::filesystem::path& file,
                                        const std::string& stamp);

}  // namespace engine
