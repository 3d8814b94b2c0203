#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "engine/input/input.h"
#include "engine/replay/replay_format.h"

namespace engine {
class Engine;
}

namespace engine::replay {

// Real time for a recorded run: whole ticks (kTicksPerSecond), read from a
// clock quantised to `quantum` ticks, or advanced by hand (headless runs and
// playback). A frame's length is then an exact number the replay stores and
// a playback hands back bit for bit.
class TickTimeSource final : public TimeSource {
 public:
  explicit TickTimeSource(TimeSource* inner = nullptr, std::uint32_t quantum = 60)
      : inner_(inner), quantum_(quantum ? quantum : 1) {}
  double now_seconds() override {
    if (inner_) {
      const auto t = static_cast<std::uint64_t>(inner_->now_seconds() * kTicksPerSecond);
      const std::uint64_t q = t / quantum_ * quantum_;
      if (q > ticks_) ticks_ = q;
    }
    return static_cast<double>(ticks_) / kTicksPerSecond;
  }
  std::uint64_t ticks() const { return ticks_; }
  void set_ticks(std::uint64_t t) { ticks_ = t; }
  void advance_ticks(std::uint64_t n) { ticks_ += n; }
  // Seconds rounded to whole ticks.
  void advance(double seconds) {
    if (seconds > 0) advance_ticks(static_cast<std::uint64_t>(seconds * kTicksPerSecond + 0.5));
  }

 private:
  TimeSource* inner_;
  std::uint32_t quantum_;
  std::uint64_t ticks_ = 0;
};

// Appends chunks to a file on its own thread, so no frame waits on the disk;
// each chunk is written whole and flushed. A crash loses at most the chunk
// being written, which the reader then ignores.
class ChunkFileWriter {
 public:
  explicit ChunkFileWriter(std::filesystem::path file);
  ~ChunkFileWriter();  // writes what is queued, then closes
  ChunkFileWriter(const ChunkFileWriter&) = delete;
  ChunkFileWriter& operator=(const ChunkFileWriter&) = delete;

  void append(std::vector<std::uint8_t> bytes);
  // Calls `fn` on the writer's thread once everything appended before it is
  // written (true when all of it was); drain() waits for it too.
  void then(std::function<void(bool written)> fn);
  // Waits until everything appended so far is written.
  void drain();
  bool failed() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  void loop();
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, done_;
  struct Item {
    std::vector<std::uint8_t> bytes;
    std::function<void(bool)> then;
  };
  std::deque<Item> queue_;
  bool stop_ = false, busy_ = false, failed_ = false;
  std::thread thread_;
};

// Records one run: listens to everything fed to the input, and is told each
// frame's length (from the tick source) after the frame, the digests and
// the program's own operations. Frames go to the file in chunks of
// `frames_per_chunk`.
class Recorder final : public InputFeedListener {
 public:
  Recorder(std::filesystem::path file, const Header& header, std::uint32_t frames_per_chunk = 240);
  ~Recorder() override;  // without finish(): the run stops unended, as in a crash

  // Input feed.
  void fed_key(Key k, bool down) override;
  void fed_pad_button(PadButton b, bool down) override;
  void fed_pad_axis(PadAxis a, float value) override;
  void fed_pointer(const PointerEvent& e) override;
  void fed_text(std::string_view utf8) override;
  void fed_pad_connection(bool connected, std::string_view name) override;
  void fed_release_all() override;
  void fed_focus(bool focused) override;
  void fed_pause(bool paused) override;
  // The drawing size, when it changes; the program's own operation.
  void output_size(float width, float height);
  void external(std::int32_t kind, std::string_view text);

  // The frame just run, `delta_ticks` long; `digest`: the state after it.
  void frame(std::uint32_t delta_ticks);
  void digest(std::uint32_t d);
  std::uint32_t frames() const { return frames_total_; }

  // Writes the ending and closes the file (waits for the writer); returns
  // the file's SHA-256, or empty when it could not be written.
  std::string finish(const Ending& ending);
  // The same without waiting: `done` runs on the writer's thread once the
  // file is complete, with its SHA-256 (empty when it could not be written)
  // and its bytes, kept as they were handed over, so nothing is read back.
  // The recorder must outlive the call (drain() waits for it).
  using Finished = std::function<void(std::string sha256, std::vector<std::uint8_t>&& bytes)>;
  void finish_behind(const Ending& ending, Finished done);
  void drain() { writer_.drain(); }
  const std::filesystem::path& file() const { return writer_.file(); }

 private:
  void push(Event e);
  void flush_chunk();
  void hand_over(std::vector<std::uint8_t> bytes);
  std::vector<std::uint8_t> bytes_;  // the file as handed to the writer
  ChunkFileWriter writer_;
  std::uint32_t frames_per_chunk_;
  std::vector<Frame> frames_;
  std::vector<Event> events_;
  std::size_t pending_events_ = 0;  // events fed since the last frame
  std::uint32_t frames_total_ = 0;
  float width_, height_;
  bool finished_ = false;
};

// Plays a replay's frames into an engine: before each frame, the events fed
// before it in the recording, in their order; the program's own operations
// go to `external`.
class Player {
 public:
  Player(const Replay& replay, Engine& engine,
         std::function<void(std::int32_t, const std::string&)> external);

  bool done() const { return next_ >= replay_.frames.size(); }
  std::size_t next_frame() const { return next_; }
  // Feeds the next frame's events and returns its frame (run it after).
  const Frame& feed_next();

 private:
  const Replay& replay_;
  Engine& engine_;
  std::function<void(std::int32_t, const std::string&)> external_;
  std::size_t next_ = 0;
};

// The header's clock, tick source, seed, drawing size and focus put back
// before the run's scene is built, with nothing held on the input.
void restore_start(const Header& header, Engine& engine, TickTimeSource& time);

}  // namespace engine::replay
