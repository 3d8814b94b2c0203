/*
 * Platform fakes with no real effects: calls are recorded in public fields for a test to read, and
 * queries are answered from fields the test can set.
 */
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/application.h"
#include "engine/platform/vibration.h"

namespace testing_support {

// Records every vibration request.
class RecordingVibration final : public engine::Vibration {
 public:
  // Only answers has_vibrator(); vibrate() records requests even while this is false.
  bool vibrator = false;
  std::vector<int> requests;  // milliseconds, in order
  int cancels = 0;
  bool has_vibrator() const override { return vibrator; }
  void vibrate(int ms) override { requests.push_back(ms); }
  void cancel() override { ++cancels; }
};

class FakeApplication final : public engine::Application {
 public:
  // Empty until set; EngineFixture fills it in before handing the fake to the engine.
  std::filesystem::path folder;
  bool online = true;
  // Set by quit() and never cleared here, so quit_requested() stays true until a test resets it.
  bool quit_called = false;
  std::vector<std::string> opened;
  void quit() override { quit_called = true; }
  bool quit_requested() const override { return quit_called; }
  std::filesystem::path data_folder() const override { return folder; }
  // Ignores `online`: the result is settled(true) even when internet_reachable() says false.
  std::shared_ptr<engine::UrlOpening> open_url(const std::string& url) override {
    opened.push_back(url);
    return engine::UrlOpening::settled(true);
  }
  bool internet_reachable() const override { return online; }
  // Every copy is kept, repeats included, so the latest text is at the back.
  std::vector<std::string> clipboard;
  bool copy_to_clipboard(const std::string& text) override {
    clipboard.push_back(text);
    return true;
  }
};

}  // namespace testing_support
