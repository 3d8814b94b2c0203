#include "engine/platform/frame_pacer.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "engine/core/log.h"

namespace engine {

std::int64_t SteadyPacerClock::now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SteadyPacerClock::sleep_until_ns(std::int64_t deadline_ns) {
  std::this_thread::sleep_until(
      std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline_ns)));
}

int display_refresh_hz(SDL_Window* window) {
  if (!window) return 0;
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_DisplayMode mode{};
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return std::max(mode.refresh_rate, 0);
}

void FramePacer::configure(double display_hz, int requested_fps, bool vsync_asked) {
  display_hz_ = display_hz > 0 ? display_hz : kDefaultRefresh;
  requested_fps_ = requested_fps >= kMinFps && requested_fps <= kMaxFps ? requested_fps : 0;
  // Below the display's rate only sleeping can pace; at or above it the
  // present's wait does, where it is honoured (and holds the rate to the
  // display's).
  const bool below_display = requested_fps_ > 0 && requested_fps_ < display_hz_ * 0.98;
  if (vsync_asked && !below_display)
    mode_ = mode_ == Mode::VsyncIgnored ? Mode::VsyncIgnored : Mode::Vsync;
  else
    mode_ = Mode::Sleep;
  apply_rate();
}

void FramePacer::apply_rate() {
  rate_ = mode_ == Mode::Vsync || requested_fps_ == 0 ? display_hz_ : requested_fps_;
  period_ns_ = static_cast<std::int64_t>(std::llround(1e9 / rate_));
  watched_count_ = 0;
}

void FramePacer::begin_frame() {
  const std::int64_t now = clock_.now_ns();
  if (!started_) {
    started_ = true;
    deadline_ns_ = now;
  } else {
    last_interval_ns_ = now - frame_start_ns_;
    if (mode_ == Mode::Vsync) watch_vsync(last_interval_ns_);
  }
  frame_start_ns_ = now;
}

void FramePacer::end_frame() {
  const std::int64_t now = clock_.now_ns();
  last_work_ns_ = now - frame_start_ns_;
  if (mode_ == Mode::Vsync) return;
  deadline_ns_ += period_ns_;
  if (now < deadline_ns_) {
    clock_.sleep_until_ns(deadline_ns_);
  } else if (now - deadline_ns_ > period_ns_) {
    // More than a frame behind (a slow frame, a scene load): start again
    // from here rather than rush the frames it missed.
    deadline_ns_ = now;
  }
}

void FramePacer::watch_vsync(std::int64_t interval_ns) {
  watched_[static_cast<std::size_t>(watched_count_++)] = interval_ns;
  if (watched_count_ < kVsyncWatch) return;
  watched_count_ = 0;
  std::array<std::int64_t, kVsyncWatch> sorted = watched_;
  std::nth_element(sorted.begin(), sorted.begin() + kVsyncWatch / 2, sorted.end());
  const double median = static_cast<double>(sorted[kVsyncWatch / 2]);
  const double display_period = 1e9 / display_hz_;
  // Honoured, the present holds most frames to the display's period; frames
  // that mostly come faster than that were not held.
  if (median >= display_period * 0.8) return;
  mode_ = Mode::VsyncIgnored;
  apply_rate();
  deadline_ns_ = frame_start_ns_;
  char line[160];
  std::snprintf(line, sizeof line,
                "The display does not hold the frames to its refresh (vsync is not honoured "
                "here): pacing them to %.0f Hz by sleeping",
                rate_);
  log_info(line);
}

std::string FramePacer::describe() const {
  char text[64];
  switch (mode_) {
    case Mode::Vsync:
      std::snprintf(text, sizeof text, "vsync %.0f Hz", rate_);
      break;
    case Mode::Sleep:
      std::snprintf(text, sizeof text, "paced to %.0f Hz", rate_);
      break;
    case Mode::VsyncIgnored:
      std::snprintf(text, sizeof text, "vsync ignored, paced to %.0f Hz", rate_);
      break;
  }
  return text;
}

}  // namespace engine
