#pragma once

#include <chrono>
#include <memory>
#include <thread>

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
  // After the last frame: the mode's tidying up; returns the exit code.
  virtual int finish() { return 0; }
  // How long the desktop loop rests before the next frame when the mode has
  // nothing to do until then (a viewer waiting for its next replay frame);
  // zero when the present already waits for the display. A browser's main
  // loop comes back at the display's rate and has no use for it.
  virtual std::chrono::milliseconds rest() const { return std::chrono::milliseconds(0); }
  // Between two frames of the desktop's loop: rests as rest() says. A mode
  // that paces its frames to a rate (the game's window) waits here instead.
  virtual void pace() {
    const std::chrono::milliseconds wait = rest();
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
  }
};

// frame() until the mode is over, then finish(); returns its exit code. The
// desktop's loop rests in between as the mode asks (frame_loop_desktop.cpp).
// The browser's hands the mode to its main loop, which calls frame() once per
// display frame, and never returns (what the caller's stack held is gone by
// the first frame, so the mode is owned here): the page is told the exit
// code (frame_loop_web.cpp).
int run_frames(std::unique_ptr<FrameLoop> loop);

}  // namespace korvan
