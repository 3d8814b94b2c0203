#include <thread>

#include "app/korvan/frame_loop.h"

namespace korvan {

int run_frames(std::unique_ptr<FrameLoop> loop) {
  while (loop->frame()) {
    const std::chrono::milliseconds rest = loop->rest();
    if (rest.count() > 0) std::this_thread::sleep_for(rest);
  }
  return loop->finish();
}

}  // namespace korvan
