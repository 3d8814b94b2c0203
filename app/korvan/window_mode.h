#pragma once

#include <memory>

#include "app/korvan/frame_loop.h"
#include "engine/platform/frame_pacer.h"

namespace engine {
class SdlEventPump;
class WindowMemory;
namespace render {
struct WindowOptions;
}
}  // namespace engine

namespace korvan {

struct AppCore;

// The game in its window on the real clock: start() opens the window (where
// it was last time), the audio and the renderer and loads --scene; frame()
// is one frame (the window's events, the engine's frame and its present);
// finish() remembers the window and runs the quit.
class WindowMode final : public FrameLoop {
 public:
  explicit WindowMode(AppCore& app);
  ~WindowMode() override;

  // 0 to go on, else the exit code (no display).
  int start();
  bool frame() override;
  // Sleeps out the rest of the frame where the present does not wait for
  // the display (engine/platform/frame_pacer.h).
  void pace() override;
  // The exit code.
  int finish() override;

 private:
  void place_window(engine::render::WindowOptions& wo);
  // The pacer set for the display the window is on, and the overlay told.
  void configure_pacing();

  AppCore& app_;
  std::unique_ptr<engine::WindowMemory> window_memory_;
  std::unique_ptr<engine::SdlEventPump> pump_;
  engine::SteadyPacerClock clock_;
  engine::FramePacer pacer_{clock_};
};

// start(), the frames, finish(): the desktop's window mode.
int run_window(AppCore& app);

}  // namespace korvan
