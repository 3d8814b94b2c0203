#include "engine/core/clock.h"

#include <algorithm>
#include <cmath>

namespace engine {

const char* clock_state_problem(const ClockState& s) {
  // A century in seconds: far beyond any launch, and small enough that a
  // 0.02 s step still moves a sum (a double holds ~1e-8 s at this size).
  constexpr double kMostSeconds = 100.0 * 365 * 24 * 3600;
  // Game time runs ahead of the fixed steps by less than a step after every
  // frame; a second is far more than any frame leaves (its delta is capped).
  constexpr double kMostBehind = 1.0;
  // Frames at 1000 a second for the same century.
  constexpr std::uint64_t kMostFrames = 1000ull * 100 * 365 * 24 * 3600;
  const auto sum_ok = [](double v) { return std::isfinite(v) && v >= 0.0 && v <= kMostSeconds; };
  if (!sum_ok(s.real_time)) return "real time is not a time a run can start at";
  if (!sum_ok(s.game_time)) return "game time is not a time a run can start at";
  if (!sum_ok(s.fixed_time)) return "fixed time is not a time a run can start at";
  if (std::fabs(s.game_time - s.fixed_time) > kMostBehind)
    return "fixed time and game time are too far apart";
  if (!std::isfinite(s.time_scale) || s.time_scale < 0.0f || s.time_scale > 100.0f)
    return "the time scale is out of range";
  if (s.frame_count > kMostFrames) return "the frame count is out of range";
  return nullptr;
}

void Clock::begin_frame(double real_now) {
  if (!started_) {
    started_ = true;
    last_real_ = real_now;
  }
  double raw = real_now - last_real_;
  last_real_ = real_now;
  if (raw < 0.0) raw = 0.0;
  real_time_ += raw;
  unscaled_delta_ = static_cast<float>(std::min(raw, static_cast<double>(max_delta_)));
  delta_ = unscaled_delta_ * time_scale_;
  game_time_ += delta_;
  ++frame_count_;
}

bool Clock::next_fixed_step() {
  // A tiny tolerance keeps 60 Hz frames and 50 Hz steps from losing a step to
  // rounding in the accumulated sums.
  constexpr double kTolerance = 1e-9;
  if (time_scale_ <= 0.0f) {
    // The scale fell to 0 inside a step (a hit, a pause): the game time this
    // frame still owed never happens, so no further step runs now and none
    // piles up for the moment the scale comes back.
    if (fixed_time_ + fixed_step_ <= game_time_ + kTolerance) game_time_ = fixed_time_;
    in_fixed_step_ = false;
    return false;
  }
  if (fixed_time_ + fixed_step_ <= game_time_ + kTolerance) {
    fixed_time_ += fixed_step_;
    in_fixed_step_ = true;
    return true;
  }
  in_fixed_step_ = false;
  return false;
}

}  // namespace engine
