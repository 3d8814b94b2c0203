#include <emscripten.h>

#include "app/korvan/frame_loop.h"

namespace korvan {

namespace {

void one_frame(void* arg) {
  auto* loop = static_cast<FrameLoop*>(arg);
  if (loop->frame()) return;
  emscripten_cancel_main_loop();
  const int code = loop->finish();
  delete loop;  // NOLINT(cppcoreguidelines-owning-memory): released to the main loop below
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
  EM_ASM(
      {
        if (Module.korvanEnded) Module.korvanEnded($0);
      },
      code);
}

}  // namespace

// The browser calls one_frame at the display's rate (requestAnimationFrame).
// With the infinite loop simulated this call does not return: the stack it
// was called on is the browser's again once the page's script runs.
int run_frames(std::unique_ptr<FrameLoop> loop) {
  emscripten_set_main_loop_arg(one_frame, loop.release(), 0, 1);
  return 0;
}

}  // namespace korvan
