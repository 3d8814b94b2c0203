#include "game/frontend/native_share.h"

#include "engine/core/log.h"
#include "engine/platform/application.h"
#include "engine/platform/java_bridge.h"
#include "engine/render/screen_capture.h"
#include "engine/runtime/engine.h"
#include "game/frontend/gpgs_ids.h"
#include "services/games/games_service.h"

void NativeShare::ShareBtnPress() {
  // Presses are ignored until the running share has finished, since each share writes the same
  // file.
  if (isProcessing) return;
  start_routine(ShareScreenshot());
  if (auto* games = engine().service<services::games::GamesService>())
    games->report_progress(GPGSIds::achievement_sharing_is_caring, 100.0, [](bool) {});
}

void NativeShare::on_application_focus(bool focused) {
  isFocus = focused;
}

std::filesystem::path NativeShare::destination() {
  engine::Application* app = engine().application();
  // Without an application the folder is empty and the file name alone remains, relative to the
  // working directory.
  return (app ? app->data_folder() : std::filesystem::path()) / kFileName;
}

engine::Routine NativeShare::ShareScreenshot() {
  isProcessing = true;
  capturing = true;
  // The capture takes the finished frame.
  co_await engine::end_of_frame();
  const std::filesystem::path path = destination();
  auto* capture = engine().service<engine::ScreenCapture>();
  if (!capture || !capture->capture_png(path, 2.0f))
    engine::log_error("The screenshot to share could not be saved to " + path.string());
  capturing = false;
  co_await engine::wait_real_seconds(0.3f);

  if (auto* bridge = engine().service<engine::JavaBridge>()) {
    launch_intent(*bridge, path);
    co_await engine::wait_real_seconds(1.0f);
  } else {
    // The player is told first; the viewer (a process to start) and the
    // clipboard follow a few frames later, once the confirmation's first
    // frames (which keep its texts as pictures) are drawn.
    if (on_desktop_share) on_desktop_share(path);
    for (int i = 0; i < 3; ++i) co_await engine::next_frame();
    share_on_desktop(path);
  }
  // Back from the share sheet (or the picture viewer).
  co_await engine::wait_until([this] { return isFocus; });
  isProcessing = false;
}

void NativeShare::launch_intent(engine::JavaBridge& bridge, const std::filesystem::path& file) {
  using engine::JavaValue;
  constexpr const char* kIntent = "android.content.Intent";
  const engine::JavaObject intent = bridge.new_object(kIntent, {});
  bridge.call(intent, "setAction", {bridge.get_static(kIntent, "ACTION_SEND")});
  // Other apps may read the picture only through a content address that the
  // app's file provider grants; a file:// address fails on current Android.
  const engine::JavaObject activity = bridge.current_activity();
  const engine::JavaObject picture =
      bridge.new_object("java.io.File", {JavaValue::of(file.string())});
  // The authority must equal the one the app's manifest declares for its provider, or
  // getUriForFile throws.
  const JavaValue uri = bridge.call_static(
      "androidx.core.content.FileProvider", "getUriForFile",
      {JavaValue::of(activity), JavaValue::of(kFileProviderAuthority), JavaValue::of(picture)});
  bridge.call(intent, "putExtra", {bridge.get_static(kIntent, "EXTRA_STREAM"), uri});
  bridge.call(intent, "putExtra", {bridge.get_static(kIntent, "EXTRA_TEXT"), JavaValue::of(kText)});
  // Without this flag the receiving app is refused when it opens the content address.
  bridge.call(intent, "addFlags", {bridge.get_static(kIntent, "FLAG_GRANT_READ_URI_PERMISSION")});
  bridge.call(intent, "setType", {JavaValue::of(kMimeType)});
  const JavaValue chooser = bridge.call_static(
      kIntent, "createChooser", {JavaValue::of(intent), JavaValue::of(kChooserTitle)});
  bridge.call(activity, "startActivity", {chooser});
}

void NativeShare::share_on_desktop(const std::filesystem::path& file) {
  engine::Application* app = engine().application();
  if (app) {
    app->copy_to_clipboard(kText);
    app->open_url(engine::file_url(file));
  }
  engine::log_info("Screenshot saved to " + file.string());
}
