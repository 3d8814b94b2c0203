#pragma once

#include <memory>
#include <mutex>
#include <string>

// A text that one thread replaces whole while another reads it: a reader
// gets either the old text or the new one, never a mix. Copies share the
// same text, so a read completion that outlives its behaviour still has a
// place to write to.
class SharedText {
 public:
  SharedText() : cell_(std::make_shared<Cell>()) {}

  // Replaces the whole text in one exchange; the old text is freed outside
  // the lock.
  void store(std::string text) const {
    auto fresh = std::make_shared<const std::string>(std::move(text));
    std::lock_guard lock(cell_->mutex);
    cell_->text.swap(fresh);
  }
  // Null until a text was stored.
  std::shared_ptr<const std::string> load() const {
    std::lock_guard lock(cell_->mutex);
    return cell_->text;
  }
  std::string str() const {
    auto text = load();
    return text ? *text : std::string();
  }

 private:
  struct Cell {
    std::mutex mutex;
    std::shared_ptr<const std::string> text;
  };
  std::shared_ptr<Cell> cell_;
};
