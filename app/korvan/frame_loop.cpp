/*
 * Rests between a mode's frames for as long as the mode asks, until frame() returns false.
 */
#include "app/korvan/frame_loop.h"

#include <thread>

namespace korvan {

void FrameLoop::pace() {
  const std::chrono::milliseconds wait = rest();
  if (wait.count() > 0) std::this_thread::sleep_for(wait);
}

void run_frames(FrameLoop& loop) {
  while (loop.frame()) loop.pace();
}

}  // namespace korvan
