/*
 * Records a run's input and frame lengths into a chunked file and feeds such a recording back into
 * an engine. Fed events gather in a list until a frame call claims them as an index range; groups
 * of frames become byte chunks, kept in memory for the digest and queued to a writer thread. That
 * thread shares its queue and flags with the callers under one mutex, but writes and runs
 * callbacks outside it. For playback, restore_start() comes first, then each feed_next() before
 * its frame is run.
 */
#include "engine/replay/recorder.h"

#include <unistd.h>

#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/plain_file.h"
#include "engine/core/random.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui_system.h"

namespace engine::replay {

// The thread is the last member declared, so the mutex, queue and flags exist before loop() first
// uses them.
ChunkFileWriter::ChunkFileWriter(std::filesystem::path file)
    : file_(std::move(file)), thread_([this] { loop(); }) {}

ChunkFileWriter::~ChunkFileWriter() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the thread cannot miss it between testing its wait condition and
    // going to sleep.
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ChunkFileWriter::append(std::vector<std::uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(bytes), {}});
  }
  wake_.notify_one();
}

void ChunkFileWriter::then(std::function<void(bool written)> fn) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({{}, std::move(fn)});
  }
  wake_.notify_one();
}

void ChunkFileWriter::drain() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: an item leaves it before being written, and busy_ covers that
  // time.
  done_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool ChunkFileWriter::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void ChunkFileWriter::loop() {
  // Never through a link or into a FIFO a player left under the run's name.
  const int fd = open_plain_file_for_writing(file_);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (fd >= 0 && !f) ::close(fd);
  if (!f) {
    log_error("Cannot write the replay " + file_.string());
    std::lock_guard lock(mutex_);
    // A failed open does not end the thread: it still takes items off the queue, so drain()
    // returns and callbacks run with false.
    failed_ = true;
  }
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty() && stop_) break;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // failed_ is never reset and items run in order, so one bad write gives false to each callback
    // queued after it.
    const bool written = f && !failed_;
    // Unlocked during the write or callback, so append() does not wait on the disk and a callback
    // may queue more. A callback that called drain() would wait for itself, as busy_ stays set.
    lock.unlock();
    if (item.then) {
      item.then(written);
      item.then = nullptr;  // what it holds goes here, before drain() returns
      lock.lock();
      busy_ = false;
      if (queue_.empty()) done_.notify_all();
      continue;
    }
    bool ok = true;
    if (f)
      ok = std::fwrite(item.bytes.data(), 1, item.bytes.size(), f) == item.bytes.size() &&
           std::fflush(f) == 0;
    lock.lock();
    if (f && !ok && !failed_) {
      failed_ = true;
      log_error("Cannot write the replay " + file_.string() + " any further");
    }
    busy_ = false;
    if (queue_.empty()) done_.notify_all();
  }
  if (f) std::fclose(f);
  done_.notify_all();
}

Recorder::Recorder(std::filesystem::path file, const Header& header, std::uint32_t frames_per_chunk)
    : writer_(std::move(file)),
      frames_per_chunk_(frames_per_chunk ? frames_per_chunk : 1),
      width_(header.output_width),
      height_(header.output_height) {
  std::vector<std::uint8_t> start = file_start();
  const std::vector<std::uint8_t> h = header_chunk(header);
  start.insert(start.end(), h.begin(), h.end());
  hand_over(std::move(start));
  frames_.reserve(frames_per_chunk_);
}

Recorder::~Recorder() {
  // Unended: what was played is written, without an ending.
  if (!finished_) flush_chunk();
}

void Recorder::push(Event e) {
  events_.push_back(std::move(e));
  ++pending_events_;
}

// The feed methods fill the Event slots that Player::feed_next() reads back: a code, a flag or
// pointer id, two numbers, then text. A change on one side needs the same on the other.
void Recorder::fed_key(Key k, bool down) {
  push({Event::Type::Key, static_cast<std::int32_t>(k), down, 0, 0, {}});
}
void Recorder::fed_pad_button(PadButton b, bool down) {
  push({Event::Type::PadButton, static_cast<std::int32_t>(b), down, 0, 0, {}});
}
void Recorder::fed_pad_axis(PadAxis a, float value) {
  push({Event::Type::PadAxis, static_cast<std::int32_t>(a), 0, value, 0, {}});
}
void Recorder::fed_pointer(const PointerEvent& e) {
  push({Event::Type::Pointer,
        static_cast<std::int32_t>(e.kind),
        e.pointer_id,
        e.pixel.x,
        e.pixel.y,
        {}});
}
void Recorder::fed_text(std::string_view utf8) {
  push({Event::Type::Text, 0, 0, 0, 0, std::string(utf8)});
}
void Recorder::fed_pad_connection(bool connected, std::string_view name) {
  push({Event::Type::PadConnection, 0, connected, 0, 0, std::string(name)});
}
void Recorder::fed_release_all() {
  push({Event::Type::ReleaseAll, 0, 0, 0, 0, {}});
}
void Recorder::fed_focus(bool focused) {
  push({Event::Type::Focus, 0, focused, 0, 0, {}});
}
void Recorder::fed_pause(bool paused) {
  push({Event::Type::Pause, 0, paused, 0, 0, {}});
}
void Recorder::output_size(float width, float height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  push({Event::Type::OutputSize, 0, 0, width, height, {}});
}
void Recorder::external(std::int32_t kind, std::string_view text) {
  push({Event::Type::External, kind, 0, 0, 0, std::string(text)});
}

void Recorder::frame(std::uint32_t delta_ticks) {
  // The full chunk goes when the next frame comes, so a digest can still
  // join the frame before.
  if (frames_.size() >= frames_per_chunk_) flush_chunk();
  Frame f;
  f.delta_ticks = delta_ticks;
  // The pending events are the last ones in the list: with 7 held and 2 pending, this frame gets
  // first_event 5 and count 2.
  f.first_event = static_cast<std::uint32_t>(events_.size() - pending_events_);
  f.event_count = static_cast<std::uint32_t>(pending_events_);
  pending_events_ = 0;
  frames_.push_back(f);
  ++frames_total_;
}

void Recorder::digest(std::uint32_t d) {
  if (!frames_.empty()) frames_.back().digest = d;
}

void Recorder::hand_over(std::vector<std::uint8_t> bytes) {
  // Copied before the move gives the vector away. This copy grows in the same order as the
  // writer's queue, so its digest can stand for the file's.
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  writer_.append(std::move(bytes));
}

void Recorder::flush_chunk() {
  if (frames_.empty()) return;
  hand_over(frames_chunk(frames_, events_));
  // Frame ranges count from the start of events_, so claimed events go with their frames: of 7
  // with 2 pending, 5 are erased and the next frame's range starts at 0.
  frames_.clear();
  // Events fed after the last frame stay for the next one.
  events_.erase(events_.begin(), events_.end() - static_cast<std::ptrdiff_t>(pending_events_));
}

std::string Recorder::finish(const Ending& ending) {
  std::string digest;
  // The local captured by reference outlives the callback, since drain() returns only after it has
  // run. A second call queues nothing and returns an empty string.
  finish_behind(ending, [&digest](std::string sha256, std::vector<std::uint8_t>&&) {
    digest = std::move(sha256);
  });
  writer_.drain();
  return digest;
}

void Recorder::finish_behind(const Ending& ending, Finished done) {
  if (finished_) return;
  flush_chunk();
  hand_over(ending_chunk(ending));
  finished_ = true;
  // The digest of the bytes handed over is the file's once all were written.
  writer_.then([this, done = std::move(done)](bool written) {
    if (!written) return done({}, {});
    done(sha256_hex(bytes_), std::vector<std::uint8_t>(bytes_));
  });
}

Player::Player(const Replay& replay, Engine& engine,
               std::function<void(std::int32_t, const std::string&)> external)
    : replay_(replay), engine_(engine), external_(std::move(external)) {}

// Call only while done() is false, as the index is not checked here. The returned reference points
// into the replay.
const Frame& Player::feed_next() {
  const Frame& f = replay_.frames[next_++];
  Input& in = engine_.input();
  for (std::uint32_t i = 0; i < f.event_count; ++i) {
    const std::size_t at = static_cast<std::size_t>(f.first_event) + i;
    if (at >= replay_.events.size()) break;
    const Event& e = replay_.events[at];
    switch (e.type) {
      case Event::Type::Key:
        // Stored codes are checked against the range before the cast; one outside it is skipped
        // and the frame's other events are still fed.
        if (e.a >= 0 && e.a < kKeyCount) {
          if (e.b)
            in.key_down(static_cast<Key>(e.a));
          else
            in.key_up(static_cast<Key>(e.a));
        }
        break;
      case Event::Type::PadButton:
        if (e.a >= 0 && e.a < kPadButtonCount) in.pad_button(static_cast<PadButton>(e.a), e.b != 0);
        break;
      case Event::Type::PadAxis:
        if (e.a >= 0 && e.a < kPadAxisCount) in.pad_axis(static_cast<PadAxis>(e.a), e.x);
        break;
      case Event::Type::Pointer:
        if (e.a >= 0 && e.a <= static_cast<int>(PointerEvent::Kind::Move))
          in.pointer({static_cast<PointerEvent::Kind>(e.a), e.b, {e.x, e.y}});
        break;
      case Event::Type::Text:
        in.text(e.text);
        break;
      case Event::Type::PadConnection:
        in.pad_connection(e.b != 0, e.text);
        break;
      case Event::Type::ReleaseAll:
        in.release_all();
        break;
      case Event::Type::Focus:
        engine_.application_focus(e.b != 0);
        break;
      case Event::Type::Pause:
        engine_.application_pause(e.b != 0);
        break;
      case Event::Type::OutputSize:
        engine_.ui().set_output_size({e.x, e.y});
        break;
      case Event::Type::External:
        if (external_) external_(e.a, e.text);
        break;
    }
  }
  return f;
}

void restore_start(const Header& header, Engine& engine, TickTimeSource& time) {
  engine.input().release_all();
  time.set_ticks(header.start_ticks);
  // Ticks are set before this because the clock is restored against the time read from them.
  engine.clock().restore(header.clock, time.now_seconds());
  engine.random().seed(header.seed);
  engine.ui().set_output_size({header.output_width, header.output_height});
  if (engine.has_focus() != header.focused) engine.application_focus(header.focused);
}

}  // namespace engine::replay
