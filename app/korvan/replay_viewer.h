#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "app/korvan/frame_loop.h"
#include "app/korvan/replay_session.h"

namespace korvan {

struct AppCore;

// A replay shown in its own window (--replay), paced from the viewer's own
// frames: Space pauses, . or Right steps a frame, + and - double and halve
// the speed, F runs as fast as it goes, Escape or closing the window stops.
// Each frame() plays the replay frames that are due by then and draws the
// last; once the replay is over its last frame stays until the window is
// closed.
class ReplayViewer final : public FrameLoop {
 public:
  ReplayViewer(AppCore& app, const engine::replay::Replay& replay);
  ~ReplayViewer() override;

  // 0 to go on, else the exit code (no display).
  int start();
  bool frame() override;
  std::chrono::milliseconds rest() const override { return rest_; }
  // The exit code.
  int finish() override;

 private:
  void poll();
  void title();
  void banner();
  // The next replay frame, drawn or not.
  void play_one(bool draw);
  void end_playback();

  AppCore& app_;
  const engine::replay::Replay& replay_;
  std::unique_ptr<ReplayPlayback> playback_;  // null once played through or stopped
  double speed_ = 1.0;
  double owed_ = 0.0;  // seconds of replay due and not yet played
  bool paused_ = false, fast_ = false, step_ = false, stop_ = false;
  bool shown_ = false;  // the paused last frame, drawn once more
  std::size_t played_ = 0;
  std::chrono::steady_clock::time_point last_;
  std::chrono::milliseconds rest_{0};
};

// start(), the frames, finish(): the desktop's replay viewer.
int view_replay(AppCore& app, const engine::replay::Replay& replay);

}  // namespace korvan
