/*
 * Answers reads from a map in memory and carries edits to the file on a background thread. Setters
 * change the map and note the key in a pending set, or keep the update function itself; save()
 * turns those notes into one batch and merges it into the writer's queue under its mutex. The
 * writer moves the queue to `taken`, writes it, and on failure puts it back beneath whatever was
 * queued since. When the file could not be read at the start, its content comes back the other
 * way: the writer publishes it and the next call on the main thread that starts with
 * adopt_late_load() merges it in.
 */
#include "engine/prefs/preferences.h"

#include <atomic>
#include <optional>

#include "engine/core/log.h"
#include "engine/prefs/pref_file.h"
#include "engine/sqlite/background_writer.h"

namespace engine {
namespace {

// Null both for an absent key and for a value of another kind, so the getters need one test for
// their default. The pointer goes into the map and lasts only until that entry changes.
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

std::string key_list(const std::set<std::string, std::less<>>& keys) {
  std::string out;
  for (const auto& key : keys) out += (out.empty() ? "" : ", ") + key;
  return out;
}

}  // namespace

// The file's side of the store: what waits to be written and the thread that
// writes it.
struct Preferences::Writer final : sqlite::WriteTarget {
  // Members initialise in declaration order, so `path` is ready when `writer` is built from it.
  // Only the file pointer is moved out of `opened`; its other fields are still readable in the
  // body.
  Writer(std::filesystem::path file_path, const Options& options, PrefFile::Opened opened)
      : path(std::move(file_path)),
        file(std::move(opened.file)),
        loaded(opened.loaded),
        awaiting_load(!opened.loaded),
        writer(*this, {"Preferences", path.string(), options.first_retry, options.longest_retry}) {
    if (!file || file->read_only()) writer.fail_at_start(opened.why_not);
    writer.start();
  }

  bool take_queued() override {
    if (queued.empty()) return false;
    taken = std::move(queued);
    // Moving the batch only copies its `clear` flag, so without this reset the next batch would
    // delete every row again.
    queued = {};
    return true;
  }

  bool write_taken(sqlite::Error& error) override {
    // With no writable file, each attempt opens the path again, and the batch is written only if
    // that gives one.
    if (!file || file->read_only()) {
      PrefMap fresh;
      PrefFile::Opened opened = PrefFile::open(path, fresh);
      // Only the first successful read is published; later reopenings would hand back content the
      // store has already taken in.
      if (opened.loaded && !loaded) {
        loaded = true;
        std::lock_guard lock(writer.mutex());
        late_load = std::move(fresh);
        // The release store pairs with the acquire load in adopt_late_load(), which can then check
        // for a late load without taking the mutex.
        late_ready.store(true, std::memory_order_release);
      }
      if (opened.file) file = std::move(opened.file);
      if (!file || file->read_only()) {
        error.message = opened.why_not;
        return false;
      }
    }
    return file->write(taken, error);
  }

  void settle_taken(bool ok) override {
    if (!ok) {
      // The failed batch is older, so the queued changes go on top of it: a key in both ends with
      // its newer change, and the next attempt writes the two as one.
      taken.merge(std::move(queued));
      queued = std::move(taken);
    }
    taken = {};
  }

  // Under the mutex: every key not written yet.
  std::set<std::string, std::less<>> unwritten() const {
    std::set<std::string, std::less<>> keys;
    // A batch being written still counts as unwritten until it is settled. A key in both batches
    // is listed once, and a clear counts as one entry.
    for (const PrefChanges* changes : {&taken, &queued}) {
      if (changes->clear) keys.emplace("(every key deleted)");
      for (const auto& [key, change] : changes->keys) keys.insert(key);
    }
    return keys;
  }

  const std::filesystem::path path;
  // Writer thread only, once started.
  std::unique_ptr<PrefFile> file;
  bool loaded;
  // Main thread only: the file was not read at the start and its content
  // has not been taken in yet.
  bool awaiting_load;
  // Under writer.mutex().
  PrefChanges queued;
  PrefChanges taken;  // written without the mutex, changed only with it
  std::optional<PrefMap> late_load;
  std::atomic<bool> late_ready{false};
  // Last, so its thread stops before the rest goes.
  sqlite::BackgroundWriter writer;
};

Preferences::Preferences() = default;

Preferences::Preferences(std::filesystem::path file) : Preferences(std::move(file), Options{}) {}

Preferences::Preferences(std::filesystem::path file, Options options) : path_(std::move(file)) {
  PrefFile::Opened opened = PrefFile::open(path_, values_);
  writer_ = std::make_unique<Writer>(path_, options, std::move(opened));
}

Preferences::~Preferences() {
  if (!writer_) return;
  // The thread is stopped first, so what is left in the two batches is final when it is read.
  writer_->writer.stop();
  std::set<std::string, std::less<>> left;
  {
    std::lock_guard lock(writer_->writer.mutex());
    left = writer_->unwritten();
  }
  if (!left.empty()) {
    log_error("Preferences: " + std::to_string(left.size()) + " changes could not be written to " +
              path_.string() + " before the store closed and are lost (" + key_list(left) + ")");
  }
}

// The writer lives on the heap, so its thread keeps a valid target when the store moves. These are
// defaulted here because Writer is a complete type only in this file.
Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;

// Const because the getters call it first, which is why the members it changes are mutable.
// Without a late load waiting it costs one atomic read.
void Preferences::adopt_late_load() const {
  if (!writer_ || !writer_->late_ready.load(std::memory_order_acquire)) return;
  PrefMap late;
  {
    std::lock_guard lock(writer_->writer.mutex());
    late = std::move(*writer_->late_load);
    writer_->late_load.reset();
    writer_->late_ready.store(false, std::memory_order_relaxed);
  }
  writer_->awaiting_load = false;
  if (!cleared_before_load_) {
    for (auto& [key, value] : late) {
      // The touched set is needed for deleted keys: emplace alone would spare a key that has a new
      // value, but would bring back one deleted before the file was read.
      if (touched_before_load_.find(key) == touched_before_load_.end())
        values_.emplace(key, std::move(value));  // a key set meanwhile keeps its new value
    }
  }
  touched_before_load_.clear();
  cleared_before_load_ = false;
}

std::int32_t Preferences::get_int(std::string_view key) const {
  adopt_late_load();
  const auto* v = find_as<std::int32_t>(values_, key);
  return v ? *v : 0;
}

float Preferences::get_float(std::string_view key) const {
  adopt_late_load();
  const auto* v = find_as<float>(values_, key);
  return v ? *v : 0.0f;
}

std::string Preferences::get_string(std::string_view key) const {
  adopt_late_load();
  const auto* v = find_as<std::string>(values_, key);
  return v ? *v : std::string();
}

bool Preferences::has_key(std::string_view key) const {
  adopt_late_load();
  return values_.find(key) != values_.end();
}

void Preferences::set_int(std::string_view key, std::int32_t value) {
  adopt_late_load();
  put(values_, key, value);
  changed(key);
}

void Preferences::set_float(std::string_view key, float value) {
  adopt_late_load();
  put(values_, key, value);
  changed(key);
}

void Preferences::set_string(std::string_view key, std::string_view value) {
  adopt_late_load();
  put(values_, key, std::string(value));
  changed(key);
}

void Preferences::delete_key(std::string_view key) {
  adopt_late_load();
  const auto found = values_.find(key);
  const bool awaiting = writer_ && writer_->awaiting_load;
  // While the file is not read yet the key may be there: delete it anyway.
  if (found == values_.end() && !awaiting) return;
  if (found != values_.end()) values_.erase(found);
  // With the key absent from the map, save() sends it without a value, which deletes the row.
  changed(key);
}

void Preferences::delete_all() {
  adopt_late_load();
  // The menu does this every frame while E is held: one pending "clear"
  // however often it comes.
  values_.clear();
  // Earlier changes are dropped because the clear covers them. Keys written afterwards are noted
  // anew and go in after the clear, within the same batch.
  pending_.clear();
  pending_updates_.clear();
  pending_clear_ = true;
  if (writer_ && writer_->awaiting_load) cleared_before_load_ = true;
}

void Preferences::update_string(std::string_view key, TextUpdate update) {
  // `this->` is needed because the parameter hides the member function of the same name. The
  // callback is moved into the lambda, so it outlives this call and can run again on the writer
  // thread.
  this->update(key, [update = std::move(update)](std::optional<PrefValue>& value) {
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    std::optional<std::string> next = update(text ? std::string_view(*text) : std::string_view());
    if (next) value = std::move(*next);
  });
}

void Preferences::add_float(std::string_view key, float delta) {
  // The delta is captured, not the sum: with 1.0 in memory, adding 0.5 shows 1.5 here, but if the
  // file holds 2.0 by then, 2.5 is written.
  update(key, [delta](std::optional<PrefValue>& value) {
    const float* number = value ? std::get_if<float>(&*value) : nullptr;
    value = (number ? *number : 0.0f) + delta;
  });
}

void Preferences::update(std::string_view key,
                         const std::function<void(std::optional<PrefValue>&)>& change) {
  adopt_late_load();
  const auto found = values_.find(key);
  std::optional<PrefValue> value;
  if (found != values_.end()) value = found->second;
  change(value);
  if (value) {
    put(values_, key, std::move(*value));
  } else if (found != values_.end()) {
    values_.erase(found);
  }
  if (!writer_) return;
  if (writer_->awaiting_load && touched_before_load_.find(key) == touched_before_load_.end())
    touched_before_load_.emplace(key);
  // After a plain write since the last save, the value in memory is what
  // goes; otherwise the writer runs the change on the stored value.
  if (pending_.find(key) != pending_.end()) return;
  const auto updates = pending_updates_.find(key);
  if (updates == pending_updates_.end()) {
    pending_updates_.emplace(std::string(key), std::vector{change});
  } else {
    updates->second.push_back(change);
  }
}

// Keeps a key out of pending_updates_ once it is in pending_. save() relies on this, as its second
// emplace would silently skip a key already in the batch.
void Preferences::changed(std::string_view key) {
  if (pending_.find(key) == pending_.end()) pending_.emplace(key);
  // A plain write replaces the stored value, earlier updates included.
  if (const auto updates = pending_updates_.find(key); updates != pending_updates_.end())
    pending_updates_.erase(updates);
  if (writer_ && writer_->awaiting_load &&
      touched_before_load_.find(key) == touched_before_load_.end())
    touched_before_load_.emplace(key);
}

void Preferences::save() {
  adopt_late_load();
  if (!writer_ || (pending_.empty() && pending_updates_.empty() && !pending_clear_)) return;
  PrefChanges changes;
  changes.clear = pending_clear_;
  for (const std::string& key : pending_) {
    const auto found = values_.find(key);
    PrefChange change;
    // A key missing from the map leaves `value` empty, which tells the file to delete it.
    if (found != values_.end()) change.value = found->second;
    changes.keys.emplace(key, std::move(change));
  }
  for (auto& [key, updates] : pending_updates_) {
    PrefChange change;
    change.replaces = false;
    change.updates = std::move(updates);
    changes.keys.emplace(key, std::move(change));
  }
  {
    std::lock_guard lock(writer_->writer.mutex());
    // Merging, not assigning, keeps batches that the writer has not picked up yet. The writer is
    // told while the lock is still held.
    writer_->queued.merge(std::move(changes));
    writer_->writer.queued_locked();
  }
  pending_.clear();
  pending_updates_.clear();
  pending_clear_ = false;
}

bool Preferences::flush(std::chrono::milliseconds deadline) {
  save();
  // A store without a file has nothing to wait for and reports success.
  if (!writer_ || writer_->writer.wait_written(deadline)) return true;
  std::set<std::string, std::less<>> left;
  {
    std::lock_guard lock(writer_->writer.mutex());
    left = writer_->unwritten();
  }
  if (left.empty()) return true;  // written just after the wait ended
  log_error("Preferences: " + std::to_string(left.size()) + " changes are not written to " +
            path_.string() + " after " + std::to_string(deadline.count()) + " ms (" +
            key_list(left) + "); they stay queued");
  return false;
}

std::vector<std::string> Preferences::keys() const {
  adopt_late_load();
  std::vector<std::string> out;
  out.reserve(values_.size());
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

bool Preferences::persistent() const {
  return writer_ && !writer_->writer.failing();
}

}  // namespace engine
