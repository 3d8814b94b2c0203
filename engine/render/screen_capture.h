#pragma once

#include <filesystem>

namespace engine {

// Saves the frame on screen as a PNG, `scale` times the screen's resolution.
// The app provides one (Engine::provide<ScreenCapture>) over its render
// device; call it once the frame is drawn (after the end of the frame).
class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  virtual bool capture_png(const std::filesystem::path& file, float scale) = 0;
};

}  // namespace engine
