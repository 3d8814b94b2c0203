#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/prefs/pref_value.h"

namespace engine {

class PrefFile;

// The game's persistent key-value store: 32-bit integers, 32-bit floats and
// texts by key. Every value lives in memory; the file is read once when the
// store opens and written only by save(), so reads never touch the disk.
// Main thread only.
class Preferences {
 public:
  // In memory only: nothing is ever written, and save() has nothing to fail.
  Preferences();
  // Backed by `file` (folders created as needed). A damaged file is set aside
  // and the store starts empty; a file or folder that cannot be written
  // leaves the store in memory only, which is logged once here.
  explicit Preferences(std::filesystem::path file);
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

  // Writes every change since the last successful save to the file in one
  // transaction. True when they are all on disk (or there was nothing to
  // write). False when they are not: in a store that lost its file (logged
  // once when it was lost), or when the write failed, logged once per kind of
  // failure; the changes stay pending for the next save.
  bool save();

  // Every key, sorted.
  std::vector<std::string> keys() const;
  // Whether save() reaches a file.
  bool persistent() const;
  const std::filesystem::path& file() const { return path_; }

 private:
  void changed(std::string_view key);

  std::filesystem::path path_;
  std::unique_ptr<PrefFile> file_;
  bool wants_file_ = false;
  PrefMap values_;
  std::set<std::string, std::less<>> pending_;
  bool pending_clear_ = false;
  std::set<int> logged_failures_;  // kinds already logged since the last good save
};

}  // namespace engine
