/*
 * Plays a share on the engine's clock and checks what comes out of it: the capture, the Java
 * bridge calls, or the desktop's clipboard and opened addresses. A press only starts the sequence;
 * the capture follows with a frame, the sending some 0.3 s later, and the share ends once the
 * application has the focus. Providing a `JavaBridge` before the press selects the Android route,
 * and without one the desktop route runs. The last test needs no engine and checks the file
 * address helpers by themselves.
 */
#include "game/frontend/native_share.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/platform/java_bridge.h"
#include "engine/render/screen_capture.h"
#include "game/frontend/gpgs_ids.h"
#include "tests/services/fake_games_service.h"
#include "tests/support/engine_fixture.h"

namespace {

using CallKind = services::games::RecordingGamesService::CallKind;

struct RecordingCapture final : engine::ScreenCapture {
  struct Shot {
    std::filesystem::path file;
    float scale;
  };
  std::vector<Shot> shots;
  // Reports success without writing a picture, so the share carries on as after a good capture and
  // no test here can rely on the file's contents.
  bool capture_png(const std::filesystem::path& file, float scale) override {
    shots.push_back({file, scale});
    return true;
  }
};

class NativeShareTest : public testing_support::EngineFixture {
 protected:
  NativeShareTest() {
    engine.provide<services::games::GamesService>(&games);
    engine.provide<engine::ScreenCapture>(&capture);
    share = engine.world().create("NativeShare").add<NativeShare>();
    share->on_desktop_share = [this](const std::filesystem::path& f) { told.push_back(f); };
    frame();
  }
  // Counts only reports of the full 100 percent for the sharing achievement, so a report for
  // another id or a partial value does not add to it.
  int share_reports() const {
    int n = 0;
    for (const auto& c : games.calls_of(CallKind::ReportProgress))
      if (c.id == GPGSIds::achievement_sharing_is_caring && c.value == 100.0) ++n;
    return n;
  }
  std::filesystem::path screenshot() const { return folder.path / "screenshot.png"; }

  // The recorder takes the engine's main thread, which works because `engine` belongs to the base
  // class and is built before these members.
  services::games::RecordingGamesService games{engine.main_thread()};
  RecordingCapture capture;
  engine::Ref<NativeShare> share;
  std::vector<std::filesystem::path> told;
};

TEST_F(NativeShareTest, TheAndroidIntentIsBuiltAndStartedInThisExactOrder) {
  engine::RecordingJavaBridge bridge;
  // The fixture has already created the component and played a frame, so the share has to look for
  // the bridge when it runs, not when it is created.
  engine.provide<engine::JavaBridge>(&bridge);
  share->ShareBtnPress();
  EXPECT_TRUE(bridge.calls().empty()) << "nothing before the frame is finished";
  frame();
  ASSERT_EQ(capture.shots.size(), 1u);
  EXPECT_EQ(capture.shots[0].file, screenshot());
  EXPECT_FLOAT_EQ(capture.shots[0].scale, 2.0f);
  advance(0.25);
  EXPECT_TRUE(bridge.calls().empty()) << "0.3 s for the file to be written";
  advance(0.1);
  const std::string file = screenshot().string();
  // The `#n` marks number the objects in the order they are made: #1 the intent, #2 the file, #3
  // its content address, #4 the chooser. The whole list is compared, so an extra call or two
  // swapped ones fail as well. The read grant is what lets the receiving app open a content
  // address.
  const std::vector<std::string> expected = {
      "#1 = new android.content.Intent()",
      "#1.setAction(android.content.Intent.ACTION_SEND)",
      "activity = currentActivity",
      "#2 = new java.io.File(\"" + file + "\")",
      std::string("#3 = androidx.core.content.FileProvider.getUriForFile(activity, ") +
          "\"com.korvan.game.fileprovider\", #2)",
      "#1.putExtra(android.content.Intent.EXTRA_STREAM, #3)",
      "#1.putExtra(android.content.Intent.EXTRA_TEXT, \"Can you beat my score?\")",
      "#1.addFlags(android.content.Intent.FLAG_GRANT_READ_URI_PERMISSION)",
      "#1.setType(\"image/png\")",
      "#4 = android.content.Intent.createChooser(#1, \"Share your new score\")",
      "activity.startActivity(#4)",
  };
  EXPECT_EQ(bridge.calls(), expected);
  EXPECT_TRUE(app.opened.empty()) << "no desktop action on Android";
  EXPECT_TRUE(app.clipboard.empty());

  // The share sheet takes the focus; the share ends when the player is back.
  engine.application_focus(false);
  // Time alone must not end the share: three seconds without the focus leave it in progress.
  advance(3.0);
  EXPECT_TRUE(share->isProcessing);
  engine.application_focus(true);
  frame();
  EXPECT_FALSE(share->isProcessing);
}

TEST_F(NativeShareTest, APressWhileSharingStartsNothingAndReportsNothing) {
  engine::RecordingJavaBridge bridge;
  engine.provide<engine::JavaBridge>(&bridge);
  share->ShareBtnPress();
  advance(0.5);
  engine.application_focus(false);
  // By now the sending is over and only the focus is missing, so this press meets a share that
  // still counts as running.
  share->ShareBtnPress();
  advance(2.0);
  engine.application_focus(true);
  advance(0.1);
  EXPECT_EQ(capture.shots.size(), 1u);
  EXPECT_EQ(share_reports(), 1);
  share->ShareBtnPress();
  advance(2.0);
  EXPECT_EQ(capture.shots.size(), 2u) << "a later share captures again, to the same file";
  EXPECT_EQ(capture.shots[1].file, screenshot());
  EXPECT_EQ(share_reports(), 2);
}

TEST_F(NativeShareTest, OnTheDesktopTheTextGoesToTheClipboardAndThePictureToTheViewer) {
  share->ShareBtnPress();
  EXPECT_TRUE(share->isProcessing);
  // 0.2 s is short of the 0.3 s wait; the next 0.2 s make 0.4 s and pass it.
  advance(0.2);
  EXPECT_TRUE(app.clipboard.empty());
  advance(0.2);
  ASSERT_EQ(app.clipboard.size(), 1u);
  EXPECT_EQ(app.clipboard[0], "Can you beat my score?");
  ASSERT_EQ(app.opened.size(), 1u);
  EXPECT_EQ(app.opened[0], engine::file_url(screenshot()));
  EXPECT_EQ(told, std::vector<std::filesystem::path>{screenshot()});
  // No second's wait for a share sheet: the focus is here, so it is over.
  frame();
  EXPECT_FALSE(share->isProcessing);
}

TEST_F(NativeShareTest, TheDesktopShareStillWaitsForTheFocus) {
  // The focus is gone before the press, so the sending is done long before the share may end.
  engine.application_focus(false);
  share->ShareBtnPress();
  advance(5.0);
  EXPECT_TRUE(share->isProcessing);
  engine.application_focus(true);
  frame();
  EXPECT_FALSE(share->isProcessing);
}

// Escaping works on UTF-8 bytes, not characters: é is the two bytes C3 A9 and becomes `%C3%A9`,
// while a space becomes `%20`.
TEST(FileUrl, KeepsSlashesAndTheSafeSetAndEscapesTheRest) {
  EXPECT_EQ(engine::file_url("/home/a b/Café/shot_1.png"),
            "file:///home/a%20b/Caf%C3%A9/shot_1.png");
  // And back: the path a file:// address names, for the check that it is there.
  EXPECT_EQ(engine::file_url_path("file:///home/a%20b/Caf%C3%A9/shot_1.png").string(),
            "/home/a b/Café/shot_1.png");
  // Only a file address names a path; for another scheme the result is an empty path, not the
  // decoded remainder.
  EXPECT_EQ(engine::file_url_path("https://x.test/a%20b"), std::filesystem::path());
  EXPECT_EQ(engine::url_unopenable_reason("https://x.test/"), "");
  EXPECT_EQ(engine::url_unopenable_reason("file:///nowhere/at/all.md"),
            "/nowhere/at/all.md is not there");
}

}  // namespace
