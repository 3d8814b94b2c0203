/*
 * Drives a mode on the calling thread until frame() returns false.
 */
#include <thread>

#include "app/korvan/frame_loop.h"

namespace korvan {

int run_frames(std::unique_ptr<FrameLoop> loop) {
  while (loop->frame()) loop->pace();
  return loop->finish();
}

}  // namespace korvan
