#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prefs/pref_value.h"

namespace engine {

// The game's persistent key-value store: 32-bit integers, 32-bit floats and
// texts by key. Every value lives in memory; the file is read once when the
// store opens, and save() hands the changes to a writer thread that writes
// them behind the frame, in order, a key written twice going once. Reads
// never touch the disk and no call waits for it except flush().
//
// A file that cannot be written (locked, full, read-only, not there yet) is
// retried in the background with a growing pause until it can; nothing
// handed over is dropped meanwhile. One line is logged when it starts
// failing and one when it recovers. A file locked at start-up is read once
// it opens, under the changes made meanwhile. Main thread only.
class Preferences {
 public:
  struct Options {
    // The writer's first pause after a failure; it doubles up to the longest.
    std::chrono::milliseconds first_retry{50};
    std::chrono::milliseconds longest_retry{5000};
  };

  // In memory only: nothing is ever written, and flush() has nothing to fail.
  Preferences();
  // Backed by `file` (folders created as needed). A damaged or foreign file
  // is set aside and the store starts empty; a file that can be read but not
  // written shows what it holds.
  explicit Preferences(std::filesystem::path file);
  Preferences(std::filesystem::path file, Options options);
  // Tries once more to write what was handed over (unless the store is
  // failing) and logs what could not be written. Unsaved changes are not
  // written.
  ~Preferences();
  Preferences(Preferences&&) noexcept;
  Preferences& operator=(Preferences&&) noexcept;

  // An absent key, or one holding another kind, reads as 0, 0.0f or "".
  std::int32_t get_int(std::string_view key) const;
  float get_float(std::string_view key) const;
  std::string get_string(std::string_view key) const;
  bool has_key(std::string_view key) const;

  // Writing a key replaces its value, whatever kind it held.
  void set_int(std::string_view key, std::int32_t value);
  void set_float(std::string_view key, float value);
  void set_string(std::string_view key, std::string_view value);
  void delete_key(std::string_view key);
  void delete_all();

  // Read-modify-write that no other writer of the file can undo. `update`
  // gets the text at `key` ("" when absent or of another kind) and returns
  // the new text, or nullopt to leave it as it is. It runs here at once, so
  // reads see the result, and again on the writer thread, inside the
  // transaction that writes it, on the text the file holds at that moment:
  // a change another process made to the key meanwhile is kept. So it must
  // depend only on its argument and on what it holds by value.
  using TextUpdate = std::function<std::optional<std::string>(std::string_view stored)>;
  void update_string(std::string_view key, TextUpdate update);
  // Adds `delta` to the float at `key` (0 when absent or of another kind),
  // in the same way: two processes' additions both count.
  void add_float(std::string_view key, float delta);

  // Hands every change since the last save to the writer. Never waits.
  void save();
  // save(), then waits up to `deadline` until everything handed over is on
  // disk. True when it is (or the store has no file). False when the time
  // ran out, with one line naming the keys not written yet (they stay
  // queued).
  bool flush(std::chrono::milliseconds deadline);

  // Every key, sorted.
  std::vector<std::string> keys() const;
  // Whether the store has a file and its last write (or opening) worked.
  bool persistent() const;
  const std::filesystem::path& file() const { return path_; }

 private:
  struct Writer;

  void changed(std::string_view key);
  void update(std::string_view key, const std::function<void(std::optional<PrefValue>&)>& change);
  // Takes in what a file that opened late holds, under the changes made
  // since the store started.
  void adopt_late_load() const;

  std::filesystem::path path_;
  mutable PrefMap values_;
  std::set<std::string, std::less<>> pending_;
  // Keys changed only by updates since the last save, with those updates
  // in turn: the writer runs them on the stored value.
  std::map<std::string, std::vector<std::function<void(std::optional<PrefValue>&)>>, std::less<>>
      pending_updates_;
  bool pending_clear_ = false;
  // Keys written since the start while the file was not read yet, and
  // whether everything was deleted meanwhile: a late read does not override them.
  mutable std::set<std::string, std::less<>> touched_before_load_;
  mutable bool cleared_before_load_ = false;
  std::unique_ptr<Writer> writer_;
};

}  // namespace engine
