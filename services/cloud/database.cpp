#include "services/cloud/database.h"

#include <utility>

namespace services::cloud {

Subscription::Subscription(Subscription&& other) noexcept
    : backend_(std::move(other.backend_)), id_(other.id_), alive_(std::move(other.alive_)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    unsubscribe();
    backend_ = std::move(other.backend_);
    id_ = other.id_;
    alive_ = std::move(other.alive_);
  }
  return *this;
}

void Subscription::unsubscribe() {
  if (!alive_) return;
  alive_->store(false);
  if (auto backend = backend_.lock()) backend->unsubscribe(id_);
  alive_.reset();
  backend_.reset();
}

DatabaseReference DatabaseReference::child(std::string_view key) const {
  Path path = path_;
  path.emplace_back(key);
  return DatabaseReference(*database_, std::move(path));
}

Task<void> DatabaseReference::set_value(float number) const {
  return set_value(Value::float32(number));
}

Task<void> DatabaseReference::set_value(Value value) const {
  return database_->write({Write{path_, std::move(value)}});
}

Task<void> DatabaseReference::update_children(
    std::vector<std::pair<std::string, Value>> children) const {
  std::vector<Write> writes;
  writes.reserve(children.size());
  for (auto& child : children) {
    Path path = path_;
    path.push_back(child.first);
    writes.push_back(Write{std::move(path), std::move(child.second)});
  }
  return database_->write(std::move(writes));
}

Task<void> DatabaseReference::remove_value() const {
  return database_->write({Write{path_, std::nullopt}});
}

Task<DataSnapshot> DatabaseReference::get_value() const {
  return database_->read(path_);
}

Subscription DatabaseReference::subscribe_value_changed(ValueChangedHandler handler) const {
  auto alive = std::make_shared<std::atomic<bool>>(true);
  auto shared_handler = std::make_shared<ValueChangedHandler>(std::move(handler));
  engine::MainThreadQueue& main_thread = database_->main_thread_;
  const DatabaseReference sender = *this;
  const auto id = database_->backend_->subscribe(
      path_, [&main_thread, alive, shared_handler, sender](const NodeChange& change) {
        main_thread.post([alive, shared_handler,
                          args = ValueChangedArgs{sender, change.error, change.snapshot}] {
          if (alive->load()) (*shared_handler)(args);
        });
      });
  return Subscription(database_->backend_, id, std::move(alive));
}

Database::Database(std::shared_ptr<DatabaseBackend> backend, engine::MainThreadQueue& main_thread)
    : main_thread_(main_thread), backend_(std::move(backend)) {}

DatabaseReference Database::reference(std::string_view path) {
  Path segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return DatabaseReference(*this, std::move(segments));
}

Task<void> Database::write(std::vector<Write> writes) {
  {
    // A read queued before this write must not answer a caller who asks
    // after it.
    std::lock_guard lock(reads_mutex_);
    reads_in_flight_.clear();
  }
  return backend_->write(std::move(writes));
}

Task<DataSnapshot> Database::read(const Path& path) {
  std::lock_guard lock(reads_mutex_);
  auto it = reads_in_flight_.find(path);
  if (it != reads_in_flight_.end() && !it->second.is_done()) return it->second;
  auto task = backend_->read(path);
  if (!task.is_done()) reads_in_flight_.insert_or_assign(path, task);
  return task;
}

}  // namespace services::cloud
