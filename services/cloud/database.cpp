#include "services/cloud/database.h"

#include <algorithm>
#include <utility>

namespace services::cloud {

namespace {

// One path lies above, at or below the other.
bool overlaps(const Path& a, const Path& b) {
  // Only the shared prefix is compared: {a} and {a, b} overlap (n = 1), {a, b} and {a, c} do not
  // (n = 2). The root has n = 0 and so overlaps every path.
  const std::size_t n = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

}  // namespace

std::uint64_t ListenerCopies::add(Path path) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_++;
  copies_.emplace(id, Copy{std::move(path), std::nullopt, 0});
  return id;
}

void ListenerCopies::heard(std::uint64_t id, const NodeChange& change) {
  std::lock_guard lock(mutex_);
  const auto it = copies_.find(id);
  // A change can still arrive after forget() has dropped the copy.
  if (it == copies_.end()) return;
  // What a listener hears while a write is on its way may be from before it.
  if (change.error || it->second.writes_pending > 0)
    it->second.snapshot.reset();
  else
    it->second.snapshot = change.snapshot;
}

void ListenerCopies::forget(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  copies_.erase(id);
}

void ListenerCopies::write_started(const Path& path) {
  std::lock_guard lock(mutex_);
  for (auto& [id, copy] : copies_) {
    if (!overlaps(copy.path, path)) continue;
    // Counts paths, not batches: an update of two children raises a watched parent by 2, and
    // write_finished() lowers it once per path.
    ++copy.writes_pending;
    copy.snapshot.reset();
  }
}

// The snapshot is not restored here; the copy stays unused until the listener hears the node
// again. The check above zero covers a copy added after the write started, which was never
// counted.
void ListenerCopies::write_finished(const Path& path) {
  std::lock_guard lock(mutex_);
  for (auto& [id, copy] : copies_)
    if (overlaps(copy.path, path) && copy.writes_pending > 0) --copy.writes_pending;
}

// Needs an exact path match: a listener on a parent does not answer for its child.
std::optional<DataSnapshot> ListenerCopies::find(const Path& path) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, copy] : copies_)
    if (copy.path == path && copy.snapshot && copy.writes_pending == 0) return copy.snapshot;
  return std::nullopt;
}

// Moving leaves the other's alive_ null, so its destructor detaches nothing.
Subscription::Subscription(Subscription&& other) noexcept
    : backend_(std::move(other.backend_)),
      id_(other.id_),
      alive_(std::move(other.alive_)),
      copies_(std::move(other.copies_)),
      copy_id_(other.copy_id_) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    unsubscribe();
    backend_ = std::move(other.backend_);
    id_ = other.id_;
    alive_ = std::move(other.alive_);
    copies_ = std::move(other.copies_);
    copy_id_ = other.copy_id_;
  }
  return *this;
}

void Subscription::unsubscribe() {
  if (!alive_) return;
  // Cleared first, so a handler call already queued on the main thread finds the flag false and
  // does nothing. The weak pointers let a Subscription outlive its database.
  alive_->store(false);
  if (auto backend = backend_.lock()) backend->unsubscribe(id_);
  if (auto copies = copies_.lock()) copies->forget(copy_id_);
  alive_.reset();
  backend_.reset();
  copies_.reset();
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
  // Goes out as one batch, so the backend receives the children together.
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
  const std::shared_ptr<ListenerCopies>& copies = database_->copies_;
  // Added before the backend subscribes, because the callback needs copy_id and may run as soon as
  // it is attached.
  const std::uint64_t copy_id = copies->add(path_);
  const auto id = database_->backend_->subscribe(
      path_, [&main_thread, alive, shared_handler, sender, copies = std::weak_ptr(copies),
              copy_id](const NodeChange& change) {
        if (auto kept = copies.lock()) kept->heard(copy_id, change);
        main_thread.post([alive, shared_handler,
                          args = ValueChangedArgs{sender, change.error, change.snapshot}] {
          // Checked when the queued job runs, not when it is posted, so unsubscribing in between
          // still counts.
          if (alive->load()) (*shared_handler)(args);
        });
      });
  return Subscription(database_->backend_, id, std::move(alive), copies, copy_id);
}

Database::Database(std::shared_ptr<DatabaseBackend> backend, engine::MainThreadQueue& main_thread)
    : main_thread_(main_thread), backend_(std::move(backend)) {}

Database::~Database() {
  for (const auto& [path, polled] : polled_) {
    backend_->unsubscribe(polled.subscriber);
    copies_->forget(polled.copy);
  }
}

void Database::keep_polled_locked(const Path& path) {
  if (polled_.count(path) > 0) return;
  if (read_once_.insert(path).second) {
    // Paths read only once (a tool's look at a record) are forgotten in bulk.
    if (read_once_.size() > 256) read_once_ = {path};
    return;
  }
  const std::uint64_t copy = copies_->add(path);
  const std::uint64_t subscriber =
      backend_->subscribe(path, [copies = std::weak_ptr(copies_), copy](const NodeChange& change) {
        if (auto kept = copies.lock()) kept->heard(copy, change);
      });
  polled_.emplace(path, Polled{subscriber, copy});
}

DatabaseReference Database::reference(std::string_view path) {
  Path segments;
  std::size_t start = 0;
  // The bound includes path.size(), where find() gives npos and the loop ends. For "/n1/" the
  // ranges are 0-0 (dropped), 1-3 ("n1") and 4-4 (dropped).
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
  std::vector<Path> paths;
  paths.reserve(writes.size());
  for (const auto& w : writes) paths.push_back(w.path);
  // Must come before the backend gets the write, or a change heard meanwhile could be kept as
  // current. The paths were copied out because writes is moved away next.
  for (const auto& path : paths) copies_->write_started(path);
  auto task = backend_->write(std::move(writes));
  task.continue_with(
      [copies = std::weak_ptr(copies_), paths = std::move(paths)](const Task<void>&) {
        if (auto kept = copies.lock())
          for (const auto& path : paths) kept->write_finished(path);
      });
  return task;
}

Task<DataSnapshot> Database::read(const Path& path) {
  if (auto copy = copies_->find(path)) {
    TaskCompletionSource<DataSnapshot> answered;
    answered.set_result(std::move(*copy));
    return answered.task();
  }
  std::lock_guard lock(reads_mutex_);
  if (backend_->keeps_polled_nodes()) keep_polled_locked(path);
  auto it = reads_in_flight_.find(path);
  if (it != reads_in_flight_.end() && !it->second.is_done()) return it->second;
  auto task = backend_->read(path);
  if (!task.is_done()) reads_in_flight_.insert_or_assign(path, task);
  return task;
}

}  // namespace services::cloud
