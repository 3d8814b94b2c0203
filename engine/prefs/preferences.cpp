#include "engine/prefs/preferences.h"

#include "engine/core/log.h"
#include "engine/prefs/pref_file.h"

namespace engine {
namespace {

template <typename T>
const T* find_as(const PrefMap& values, std::string_view key) {
  const auto found = values.find(key);
  return found == values.end() ? nullptr : std::get_if<T>(&found->second);
}

void put(PrefMap& values, std::string_view key, PrefValue value) {
  const auto found = values.find(key);
  if (found == values.end()) {
    values.emplace(std::string(key), std::move(value));
  } else {
    found->second = std::move(value);
  }
}

}  // namespace

Preferences::Preferences() = default;

Preferences::Preferences(std::filesystem::path file) : path_(std::move(file)), wants_file_(true) {
  file_ = PrefFile::open(path_, values_);
}

Preferences::~Preferences() = default;
Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;

std::int32_t Preferences::get_int(std::string_view key) const {
  const auto* v = find_as<std::int32_t>(values_, key);
  return v ? *v : 0;
}

float Preferences::get_float(std::string_view key) const {
  const auto* v = find_as<float>(values_, key);
  return v ? *v : 0.0f;
}

std::string Preferences::get_string(std::string_view key) const {
  const auto* v = find_as<std::string>(values_, key);
  return v ? *v : std::string();
}

bool Preferences::has_key(std::string_view key) const {
  return values_.find(key) != values_.end();
}

void Preferences::set_int(std::string_view key, std::int32_t value) {
  put(values_, key, value);
  changed(key);
}

void Preferences::set_float(std::string_view key, float value) {
  put(values_, key, value);
  changed(key);
}

void Preferences::set_string(std::string_view key, std::string_view value) {
  put(values_, key, std::string(value));
  changed(key);
}

void Preferences::delete_key(std::string_view key) {
  const auto found = values_.find(key);
  if (found == values_.end()) return;
  values_.erase(found);
  changed(key);
}

void Preferences::delete_all() {
  // The menu does this every frame while E is held: one pending "clear"
  // however often it comes.
  values_.clear();
  pending_.clear();
  pending_clear_ = true;
}

void Preferences::changed(std::string_view key) {
  if (pending_.find(key) == pending_.end()) pending_.emplace(key);
}

bool Preferences::save() {
  if (!file_) return !wants_file_;
  if (pending_.empty() && !pending_clear_) return true;
  PrefFile::WriteError error;
  if (!file_->write(pending_clear_, pending_, values_, error)) {
    if (logged_failures_.insert(error.code).second) {
      log_error("Preferences: could not save to " + path_.string() + " (" + error.message +
                "); the changes stay in memory and are tried again at the next save");
    }
    return false;
  }
  pending_.clear();
  pending_clear_ = false;
  logged_failures_.clear();
  return true;
}

std::vector<std::string> Preferences::keys() const {
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

bool Preferences::persistent() const {
  return file_ != nullptr;
}

}  // namespace engine
