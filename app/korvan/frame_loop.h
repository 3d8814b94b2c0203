#pragma once

#include <chrono>

namespace korvan {

// A mode of the game that runs frame by frame: set up, then frame() once
// per frame until it says the mode is over, then torn down. frame() does one
// frame's whole work (events, the engine's frame, the present) and returns:
// it never waits, so a browser's main loop, which calls it once per display
// frame, can drive it as the desktop loop does. What it keeps from frame to
// frame is held by the mode's object.
class FrameLoop {
 public:
  FrameLoop() = default;
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;
  virtual ~FrameLoop() = default;

  // One frame; false once the mode is over (nothing more is to be drawn).
  virtual bool frame() = 0;
  // How long the desktop loop rests before the next frame when the mode has
  // nothing to do until then (a viewer waiting for its next replay frame);
  // zero when the present already waits for the display. A browser's main
  // loop comes back at the display's rate and has no use for it.
  virtual std::chrono::milliseconds rest() const { return std::chrono::milliseconds(0); }
  // Between two frames of the desktop's loop: rests as rest() says. A mode
  // that paces its frames to a rate (the game's window) waits here instead.
  virtual void pace();
};

// The desktop's loop: frame() until the mode is over, pacing in between as
// the mode asks.
void run_frames(FrameLoop& loop);

}  // namespace korvan
