#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace engine {

namespace render {
class RenderDevice;
}

// The frames of the last few seconds: each frame's length (from the frame
// before) and its work (the frame itself, its present included, without the
// pacer's sleep), in milliseconds. Kept in a fixed ring; adding a frame
// allocates nothing.
class FrameTimes {
 public:
  static constexpr double kWindowSeconds = 5.0;
  // 5 s at 800 frames a second; beyond that the oldest go first.
  static constexpr std::size_t kCapacity = 4096;

  void add(double at_seconds, double frame_ms, double work_ms);
  std::size_t count() const { return count_; }
  // The 99th percentile of the frames within the window (0 without any).
  double p99_frame_ms() { return p99(&Sample::frame_ms); }
  double p99_work_ms() { return p99(&Sample::work_ms); }

 private:
  struct Sample {
    double at = 0, frame_ms = 0, work_ms = 0;
  };
  double p99(double Sample::*field);
  std::array<Sample, kCapacity> ring_{};
  std::size_t first_ = 0, count_ = 0;
  std::array<double, kCapacity> scratch_{};
};

// What F3 (and --show-fps) shows over the game: the frame time and the
// frame rate, the p99 of the last seconds' frames and of their work, and
// how the frames are drawn and paced. The figures are refreshed four times
// a second while it shows, so they can be read; hidden, it only keeps the
// frames.
class FrameOverlay {
 public:
  static constexpr double kRefreshSeconds = 0.25;
  static constexpr std::size_t kLines = 3;

  bool shown() const { return shown_; }
  void set_shown(bool on) { shown_ = on; }
  void toggle() { shown_ = !shown_; }

  // One frame, at real time `now_seconds`: its length and its work.
  void add_frame(double now_seconds, double frame_ms, double work_ms);
  // The lines' texts name the drawing backend ("gpu" or "cpu") and the
  // pacing ("vsync 60 Hz", "paced to 60 Hz", "headless"...).
  void set_context(std::string_view backend, std::string_view pacing);

  // What the lines read now ("16.7 ms a frame, 60 fps", ...).
  std::array<std::string_view, kLines> lines() const;
  double frame_ms() const { return frame_ms_; }
  double p99_frame_ms() const { return p99_frame_ms_; }
  double p99_work_ms() const { return p99_work_ms_; }

  // Draws the lines at the output's left edge, below its top corner, in
  // screen space, when shown.
  void draw(render::RenderDevice& device) const;

 private:
  void refresh_lines();

  bool shown_ = false;
  FrameTimes times_;
  // The frames since the figures were last refreshed.
  double refreshed_at_ = -1.0, sum_frame_ms_ = 0, sum_work_ms_ = 0;
  int frames_since_ = 0;
  double frame_ms_ = 0, work_ms_ = 0, p99_frame_ms_ = 0, p99_work_ms_ = 0;
  std::array<char, 16> backend_{};
  std::array<char, 48> pacing_{};
  std::array<std::array<char, 80>, kLines> lines_{};
};

}  // namespace engine
