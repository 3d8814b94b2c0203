#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/prefs/pref_value.h"
#include "engine/sqlite/database.h"

namespace engine {

// The SQLite file behind the preference store. It only loads and writes
// batches; the store itself keeps the values in memory.
class PrefFile {
 public:
  PrefFile(const PrefFile&) = delete;
  PrefFile& operator=(const PrefFile&) = delete;

  // Opens `file`, creating its folders and the file as needed, and fills
  // `loaded` with what it holds. A damaged file is renamed to
  // "<file>.damaged-<YYYYMMDD-HHMMSS>" and a fresh one started. Returns null
  // when the file cannot be used for writing; the reason is logged once, and
  // `loaded` keeps whatever could still be read.
  static std::unique_ptr<PrefFile> open(const std::filesystem::path& file, PrefMap& loaded);

  // SQLite's extended result code tells one failure kind from another.
  using WriteError = sqlite::Error;

  // One transaction: every row goes first when `clear_first`, then each key
  // of `changed` is written with its value in `values`, or deleted when it
  // has none there. Nothing is written when any step fails.
  bool write(bool clear_first, const std::set<std::string, std::less<>>& changed,
             const PrefMap& values, WriteError& error);

 private:
  explicit PrefFile(sqlite::Database db) : db_(std::move(db)) {}
  sqlite::Database db_;
};

}  // namespace engine
