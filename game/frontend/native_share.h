#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/routine.h"

namespace engine {
class JavaBridge;
}

// The screenshot share: the finished frame is saved at twice the screen's
// resolution as "screenshot.png" in the data folder (each share overwrites
// it) and handed with a short text to the system. On Android that is the
// share sheet, reached through the Java bridge (a service the host
// provides); a desktop has no bridge and shares on its own terms instead:
// the text goes to the clipboard, the picture opens in the system's viewer
// and the player is told where it was saved.
class NativeShare : public engine::Behaviour {
 public:
  bool isProcessing = false;  // a share is under way
  // The frame being captured: toasts and key captions keep out of it, so
  // the picture shows the game, not what was said about the share.
  bool capturing = false;
  bool isFocus = false;  // the application has the input focus

  // Called in a desktop share with where the picture was saved, for the
  // screen that tells the player (a frame before the viewer opens); set by
  // the scene.
  std::function<void(const std::filesystem::path&)> on_desktop_share;

  // The share control.
  void ShareBtnPress();
  engine::Routine ShareScreenshot();

  void on_application_focus(bool focused) override;

  // The file, the texts and the type the share hands over.
  static constexpr const char* kFileName = "screenshot.png";
  static constexpr const char* kText = "Can you beat my score?";
  static constexpr const char* kChooserTitle = "Share your new score";
  static constexpr const char* kMimeType = "image/png";
  // The app's file provider, which turns the saved file into a content
  // address other apps may read.
  static constexpr const char* kFileProviderAuthority = "com.korvan.game.fileprovider";

  // Builds and starts the share intent for `file` through `bridge`.
  static void launch_intent(engine::JavaBridge& bridge, const std::filesystem::path& file);

 private:
  std::filesystem::path destination();
  void share_on_desktop(const std::filesystem::path& file);
};
