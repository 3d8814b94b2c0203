#pragma once

#include <SDL.h>

#include <functional>

#include "engine/core/math.h"
#include "engine/platform/vibration.h"

namespace engine {

class Engine;

// Game-controller rumble as the device's vibration: a vibrator exists while a
// controller that can rumble is connected.
class ControllerRumble final : public Vibration {
 public:
  bool has_vibrator() const override;
  void vibrate(int milliseconds) override;
  void cancel() override;
  void set_controller(SDL_GameController* c) { controller_ = c; }

 private:
  SDL_GameController* controller_ = nullptr;
};

// Turns SDL's events into the engine's input, application events and window
// requests. Pixel positions are in renderer output pixels.
class SdlEventPump {
 public:
  SdlEventPump(Engine& engine, ControllerRumble& rumble) : engine_(engine), rumble_(rumble) {}
  ~SdlEventPump();

  // Returns false once the window was closed.
  bool pump();

  std::function<Vec2()> output_size;  // renderer pixels
  std::function<Vec2()> window_size;  // window points (mouse coordinates)
  std::function<void()> toggle_fullscreen;

 private:
  Vec2 to_pixels(float x, float y) const;
  void open_controller(int index);
  Engine& engine_;
  ControllerRumble& rumble_;
  SDL_GameController* controller_ = nullptr;
  bool paused_ = false;
};

}  // namespace engine
