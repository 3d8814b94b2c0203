#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "engine/runtime/engine.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_folder.h"

namespace testing_support {

// An engine on a virtual clock with recording platform fakes.
class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture() : engine(time) {
    engine.set_vibration(&vibration);
    app.folder = folder.path;
    engine.set_application(&app);
  }

  // Runs frames at `fps` for `seconds` of real time.
  void advance(double seconds, double fps = 60.0) {
    const int frames = static_cast<int>(std::lround(seconds * fps));
    for (int i = 0; i < frames; ++i) frame(1.0 / fps);
  }
  void frame(double dt = 1.0 / 60.0) {
    time.advance(dt);
    engine.frame();
  }

  TempFolder folder;
  engine::VirtualTimeSource time;
  RecordingVibration vibration;
  FakeApplication app;
  engine::Engine engine;
};

}  // namespace testing_support
