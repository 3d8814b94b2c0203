#pragma once

#include <cstddef>
#include <memory>

#include "app/korvan/frame_loop.h"
#include "app/korvan/replay_session.h"
#include "engine/platform/frame_pacer.h"
#include "engine/platform/playback_pacer.h"

namespace korvan {

struct AppCore;

// A replay shown in its own window (--replay), its frames paced as the
// game's window paces its own (the display's refresh, or --fps; see
// engine/platform/playback_pacer.h): Space pauses, . or Right steps a frame,
// + and - double and halve the speed, F runs as fast as it goes, Escape or
// closing the window stops. Each frame() plays the replay frames that are
// due by then and draws the last; once the replay is over its last frame
// stays until the window is closed.
class ReplayViewer final : public FrameLoop, private engine::PlaybackFrames {
 public:
  ReplayViewer(AppCore& app, const engine::replay::Replay& replay);
  ~ReplayViewer() override;

  // 0 to go on, else the exit code (no display).
  int start();
  bool frame() override;
  // Sleeps out the rest of the frame's period.
  void pace() override { pacing_.end_frame(); }
  // The exit code.
  int finish() override;

 private:
  void poll();
  void title();
  void banner();
  // The pacer set for the display the window is on.
  void configure_pacing();
  // The replay's frames, for the pacer.
  bool done() const override;
  double next_seconds() const override;
  void play(bool draw) override;
  void end_playback();

  AppCore& app_;
  const engine::replay::Replay& replay_;
  std::unique_ptr<ReplayPlayback> playback_;  // null once played through or stopped
  engine::SteadyPacerClock clock_;
  engine::PlaybackPacer pacing_{clock_};
  bool stop_ = false;
  bool shown_ = false;  // the paused last frame, drawn once more
  std::size_t played_ = 0;
};

// start(), the frames, finish(): the desktop's replay viewer.
int view_replay(AppCore& app, const engine::replay::Replay& replay);

}  // namespace korvan
