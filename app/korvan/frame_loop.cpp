#include "app/korvan/frame_loop.h"

#include <thread>

namespace korvan {

void run_frames(FrameLoop& loop) {
  while (loop.frame()) {
    const std::chrono::milliseconds rest = loop.rest();
    if (rest.count() > 0) std::this_thread::sleep_for(rest);
  }
}

}  // namespace korvan
