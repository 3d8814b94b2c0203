#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct SDL_Window;

namespace engine {

// Where the pacer reads the time and how it waits: the monotonic clock and a
// real sleep in the game, a virtual pair in tests.
class PacerClock {
 public:
  virtual ~PacerClock() = default;
  virtual std::int64_t now_ns() = 0;
  // Returns once `deadline_ns` has passed (a real sleep may overshoot it).
  virtual void sleep_until_ns(std::int64_t deadline_ns) = 0;
};

class SteadyPacerClock final : public PacerClock {
 public:
  std::int64_t now_ns() override;
  void sleep_until_ns(std::int64_t deadline_ns) override;
};

// The refresh rate of the display the window is on (SDL's display mode), in
// hertz; 0 when SDL does not know it.
int display_refresh_hz(SDL_Window* window);

// Keeps the window's frames at one rate: the display's refresh, or the rate
// a player asked for. Where the present waits for the display (vsync asked
// for and honoured), the present itself paces and the pacer only watches;
// where it does not (no vsync, a driver that ignores it, the CPU backend
// presenting through the window surface) or the rate asked for is below the
// display's, the pacer sleeps out the rest of each frame. It never spins
// and never lets the loop run uncapped.
class FramePacer {
 public:
  // How the frames are being paced, for the overlay and the log.
  enum class Mode {
    Vsync,         // the present waits for the display
    Sleep,         // vsync not asked for, or a lower rate than the display's
    VsyncIgnored,  // vsync asked for, but frames came faster than the display
  };

  static constexpr double kDefaultRefresh = 60.0;
  // The rates a player may ask for; outside them the display's is kept.
  static constexpr int kMinFps = 10;
  static constexpr int kMaxFps = 1000;
  // Frames watched before deciding vsync is not honoured.
  static constexpr int kVsyncWatch = 30;

  explicit FramePacer(PacerClock& clock) : clock_(clock) {}

  // The display's refresh (0 or less: unknown, 60 Hz is assumed), the rate
  // a player asked for (0, or outside kMinFps..kMaxFps: the display's) and
  // whether the present was asked to wait for the display. May be called
  // again (the window moved to another display); vsync found ignored stays
  // so, and the frame under way keeps its deadline.
  void configure(double display_hz, int requested_fps, bool vsync_asked);

  // Marks the start of a frame's work (the first call also starts the
  // pacing). Called once per frame, before the frame.
  void begin_frame();
  // After the frame has been presented: sleeps out what is left of the
  // frame's period when the pacer paces.
  void end_frame();

  Mode mode() const { return mode_; }
  double rate() const { return rate_; }
  bool sleeps() const { return mode_ != Mode::Vsync; }
  // The last frame: its work (begin to end, the present included, the
  // pacer's sleep not) and the time since the frame before began.
  std::int64_t last_work_ns() const { return last_work_ns_; }
  std::int64_t last_interval_ns() const { return last_interval_ns_; }
  // What the mode means to a player: "vsync 60 Hz", "paced to 60 Hz", ...
  std::string describe() const;

 private:
  void watch_vsync(std::int64_t interval_ns);
  void apply_rate();

  PacerClock& clock_;
  double display_hz_ = kDefaultRefresh;
  double rate_ = kDefaultRefresh;
  std::int64_t period_ns_ = static_cast<std::int64_t>(1e9 / kDefaultRefresh);
  int requested_fps_ = 0;
  Mode mode_ = Mode::Sleep;
  bool started_ = false;
  std::int64_t frame_start_ns_ = 0;
  std::int64_t deadline_ns_ = 0;
  std::int64_t last_work_ns_ = 0;
  std::int64_t last_interval_ns_ = 0;
  // The last intervals while trusting vsync.
  std::array<std::int64_t, kVsyncWatch> watched_{};
  int watched_count_ = 0;
};

}  // namespace engine
