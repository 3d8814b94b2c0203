#pragma once

#include <cassert>
#include <chrono>
#include <cstdint>

namespace engine {

// Where real time comes from: the monotonic clock when playing, a virtual
// clock in tests and headless runs.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual double now_seconds() = 0;
};

class MonotonicTimeSource final : public TimeSource {
 public:
  MonotonicTimeSource() : start_(std::chrono::steady_clock::now()) {}
  double now_seconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

class VirtualTimeSource final : public TimeSource {
 public:
  double now_seconds() override { return now_; }
  void advance(double seconds) { now_ += seconds; }

 private:
  double now_ = 0.0;
};

// What a run inherits from the frames before it: the clocks' sums and the
// scale. A playback restores it, so every sum the run adds to starts from the
// same bits.
struct ClockState {
  double real_time = 0.0;
  double game_time = 0.0;
  double fixed_time = 0.0;
  float time_scale = 1.0f;
  std::uint64_t frame_count = 0;
};

// What is wrong with a clock state read from a file (a replay's header), or
// nullptr when a run can start from it: every sum finite, not negative and
// below a century of play, the scale within what the game sets, and the
// fixed steps caught up with game time to within a frame's worth. Anything
// else would make the fixed-step loop run for ever (a sum so large that a
// step no longer changes it) or for years (fixed time far behind).
const char* clock_state_problem(const ClockState& s);

// The one time model of the game. Game time runs at time_scale; real time does
// not. Inside a fixed step, time() and level_time() read the step's time.
class Clock {
 public:
  // Real time counts from here: the engine sets it when it is made, so the
  // first frame's delta is the time that passed since, as for every later one.
  void set_origin(double real_now) {
    started_ = true;
    last_real_ = real_now;
  }
  // Frame bookkeeping, called by the frame loop.
  void begin_frame(double real_now);
  bool next_fixed_step();  // true while a fixed step is due; advances fixed time
  void end_fixed_steps() { in_fixed_step_ = false; }
  void mark_level_start() {
    level_start_ = game_time_;
    level_fixed_start_ = fixed_time_;
  }

  ClockState state() const {
    return {real_time_, game_time_, fixed_time_, time_scale_, frame_count_};
  }
  // Takes up `s` with real time standing at `real_now` (the next frame's
  // delta counts from there). A state clock_state_problem refuses is not
  // taken (false): callers check what they read before, so it is asserted.
  bool restore(const ClockState& s, double real_now) {
    const bool refused = clock_state_problem(s) != nullptr;
    assert(!refused && "a clock state restored unchecked");
    if (refused) return false;
    started_ = true;
    last_real_ = real_now;
    real_time_ = s.real_time;
    game_time_ = s.game_time;
    fixed_time_ = s.fixed_time;
    time_scale_ = s.time_scale;
    frame_count_ = s.frame_count;
    return true;
  }

  float time_scale() const { return time_scale_; }
  void set_time_scale(float s) { time_scale_ = s < 0.0f ? 0.0f : s; }

  float delta() const { return in_fixed_step_ ? fixed_step_ : delta_; }
  float unscaled_delta() const { return unscaled_delta_; }
  float fixed_step() const { return fixed_step_; }
  void set_fixed_step(float s) { fixed_step_ = s; }
  // The fixed step measured in real time. At time scale 0 no step runs; we
  // then report the step length itself so real-time fades keep their pace.
  float fixed_unscaled_step() const {
    return time_scale_ > 0.0f ? fixed_step_ / time_scale_ : fixed_step_;
  }

  // Game time since start (the step's time inside a fixed step).
  double time() const { return in_fixed_step_ ? fixed_time_ : game_time_; }
  // Game time since the current scene finished loading.
  float level_time() const {
    return static_cast<float>(in_fixed_step_ ? fixed_time_ - level_fixed_start_
                                             : game_time_ - level_start_);
  }
  double real_time() const { return real_time_; }
  std::uint64_t frame_count() const { return frame_count_; }
  bool in_fixed_step() const { return in_fixed_step_; }

  void set_max_delta(float s) { max_delta_ = s; }

 private:
  bool started_ = false;
  double last_real_ = 0.0;
  double real_time_ = 0.0;
  double game_time_ = 0.0;
  double fixed_time_ = 0.0;
  double level_start_ = 0.0;
  double level_fixed_start_ = 0.0;
  float time_scale_ = 1.0f;
  float delta_ = 0.0f;
  float unscaled_delta_ = 0.0f;
  float fixed_step_ = 0.02f;
  float max_delta_ = 1.0f / 3.0f;
  bool in_fixed_step_ = false;
  std::uint64_t frame_count_ = 0;
};

}  // namespace engine
