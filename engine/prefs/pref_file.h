#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/prefs/pref_value.h"
#include "engine/sqlite/database.h"

namespace engine {

// A change of a key's value as it stands (nullopt: absent; set it to nullopt
// to delete the key). It may run on the writer thread.
using PrefUpdate = std::function<void(std::optional<PrefValue>& value)>;

// What happens to one key: `value` replaces what the file holds (nullopt
// deletes it), or, when `replaces` is false, `updates` run in turn on the
// value the file holds, inside the transaction that writes the result.
struct PrefChange {
  bool replaces = true;
  std::optional<PrefValue> value;
  std::vector<PrefUpdate> updates;
};

// Changes on their way to the file; `clear` first deletes every row.
struct PrefChanges {
  bool clear = false;
  std::map<std::string, PrefChange, std::less<>> keys;

  bool empty() const { return !clear && keys.empty(); }
  // `later` on top of these, as if both were written in turn.
  void merge(PrefChanges later);
};

// The SQLite file behind the preference store. It only loads and writes
// batches; the store itself keeps the values in memory.
class PrefFile {
 public:
  PrefFile(const PrefFile&) = delete;
  PrefFile& operator=(const PrefFile&) = delete;

  struct Opened {
    std::unique_ptr<PrefFile> file;  // null when it cannot be opened at all
    bool loaded = false;             // `loaded` holds what the file holds
    std::string why_not;             // why it cannot be written, unless it can
  };
  // Opens `file`, creating its folders and the file as needed, and fills
  // `loaded` with what it holds. A damaged or foreign file is renamed to
  // "<file>.damaged-<YYYYMMDD-HHMMSS>" (one line says so) and a fresh one
  // started. A file that can be read but not written comes back read-only.
  static Opened open(const std::filesystem::path& file, PrefMap& loaded);

  bool read_only() const { return db_.read_only(); }

  // One transaction; nothing is written when any step fails.
  bool write(const PrefChanges& changes, sqlite::Error& error);

 private:
  explicit PrefFile(sqlite::Database db) : db_(std::move(db)) {}
  sqlite::Database db_;
};

}  // namespace engine
