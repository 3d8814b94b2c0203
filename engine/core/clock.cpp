#include "engine/core/clock.h"

#include <algorithm>

namespace engine {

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
