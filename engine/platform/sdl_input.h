#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <string>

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

  // Starts SDL's joystick and game-controller parts, adds the mappings of
  // `mappings` (a gamecontrollerdb.txt) when that file is there, and opens a
  // controller already plugged in. Controllers plugged in later are opened
  // as they arrive.
  void start_controllers(const std::filesystem::path& mappings);

  // Returns false once the window was closed.
  bool pump();
  // One event, as pump() handles it (the tests feed synthetic ones).
  // Returns false for a quit.
  bool handle(const SDL_Event& e);

  bool has_controller() const { return controller_ != nullptr; }

  std::function<Vec2()> output_size;        // renderer pixels
  std::function<Vec2()> window_size;        // window points (mouse coordinates)
  std::function<void()> toggle_fullscreen;  // F11 and Alt+Enter
  // Every window event (moved, resized, ...), before the pump's own handling.
  std::function<void(const SDL_Event&)> on_window_event;
  // A controller was plugged in (true) or taken away (false), with its name.
  std::function<void(bool, const std::string&)> on_controller;

 private:
  Vec2 to_pixels(float x, float y) const;
  void open_controller(int index);
  void close_controller();
  Engine& engine_;
  ControllerRumble& rumble_;
  SDL_GameController* controller_ = nullptr;
  bool paused_ = false;
  bool started_ = false;
};

}  // namespace engine
