#pragma once

namespace engine {

// The device's vibration. On the desktop a game controller's rumble serves;
// without one there is no vibrator and requests do nothing.
class Vibration {
 public:
  virtual ~Vibration() = default;
  virtual bool has_vibrator() const = 0;
  virtual void vibrate(int milliseconds) = 0;
  virtual void cancel() = 0;
};

class NoVibration final : public Vibration {
 public:
  bool has_vibrator() const override { return false; }
  void vibrate(int) override {}
  void cancel() override {}
};

}  // namespace engine
