#pragma once

#include <cstdint>

#include "engine/platform/frame_pacer.h"

namespace engine {

// A recording played back frame by frame (the replay viewer's run): what
// the pacer asks of it.
class PlaybackFrames {
 public:
  virtual ~PlaybackFrames() = default;
  virtual bool done() const = 0;
  // The next recorded frame's length, in seconds.
  virtual double next_seconds() const = 0;
  // Plays the next recorded frame, drawn (and shown) or not.
  virtual void play(bool draw) = 0;
};

// Plays a recording in a window at the window's own pace: each viewer frame
// is paced by a FramePacer, as the game's window is (the display's refresh,
// or --fps), and plays the recorded frames whose time has come by then,
// drawing only the last of them. Paused, it plays nothing and still sleeps
// out its frames; fast, it plays for half of each frame's period and draws
// the last frame played. It never spins.
class PlaybackPacer {
 public:
  // The most recorded frames one viewer frame plays to catch up (a slow
  // machine at a high speed); what is still due plays in the next frames.
  static constexpr int kMostFramesAtOnce = 64;
  // Fast: the most one viewer frame plays, wherever the time goes.
  static constexpr int kMostFastFrames = 1024;
  static constexpr double kMinSpeed = 0.125;
  static constexpr double kMaxSpeed = 16.0;

  explicit PlaybackPacer(PacerClock& clock) : clock_(clock), pacer_(clock) {}

  FramePacer& pacer() { return pacer_; }
  const FramePacer& pacer() const { return pacer_; }

  double speed() const { return speed_; }
  bool paused() const { return paused_; }
  bool fast() const { return fast_; }
  void toggle_pause() { paused_ = !paused_; }
  void toggle_fast() { fast_ = !fast_; }
  void faster() { speed_ = speed_ * 2.0 > kMaxSpeed ? kMaxSpeed : speed_ * 2.0; }
  void slower() { speed_ = speed_ / 2.0 < kMinSpeed ? kMinSpeed : speed_ / 2.0; }
  // Pauses, and the next frame plays one recorded frame.
  void step() {
    paused_ = true;
    step_ = true;
  }
  void pause() { paused_ = true; }

  // One viewer frame: its start for the pacer, then the recorded frames due
  // played. Returns how many were played.
  int frame(PlaybackFrames& frames);
  // After the frame was shown: sleeps out the rest of its period.
  void end_frame() { pacer_.end_frame(); }

 private:
  PacerClock& clock_;
  FramePacer pacer_;
  double speed_ = 1.0;
  double owed_ = 0.0;  // seconds of the recording due and not yet played
  bool paused_ = false, fast_ = false, step_ = false;
  bool started_ = false;
  std::int64_t last_ns_ = 0;
};

}  // namespace engine
