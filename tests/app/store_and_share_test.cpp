// The store and the shares as a player meets them: the real executable,
// headless, driven by scripts/store_*.txt and scripts/share_*.txt, with the
// dumps and the saved screenshot read back.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/prefs/data_folder.h"
#include "engine/prefs/preferences.h"
#include "game/core/names.h"
#include "tests/app/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Scripts drive the game in a process of its own, and the tests judge it by what it leaves behind:
// JSON dumps in the temporary folder, and preferences and screenshot.png in the data folder below
// it. A test may seed the counters first, then calls play(), checks the exit status and reads the
// dumps. The data folder lasts for the whole test, so a second play() starts from the files of the
// first.
class StoreAndShare : public ::testing::Test {
 protected:
  testing_support::TempFolder dir;

  fs::path data() const { return dir.path / "data"; }

  // Runs a script of scripts/ in `scene` with extra flags; the exit status.
  int play(const std::string& script, int scene, const std::string& flags = "") {
    // The fixed seed keeps runs comparable, and the quotes keep paths with spaces whole. The
    // output is stored in the fixture so that a failed exit status can be printed with the game's
    // own messages.
    const auto run =
        app_test::korvan("--headless --no-draw --seed 7 --scene " + std::to_string(scene) + " " +
                             flags + " --data-dir '" + data().string() + "' --script '" +
                             app_test::script_file(script).string() + "'",
                         dir.path);
    output = run.output;
    return run.exit_code;
  }
  json dump(const std::string& name) const { return app_test::read_json(dir.path / name); }
  void store_counters(const char* slomo, const char* doubleshoot) {
    // The game has not run yet at this point, so the data folder has to be made here.
    fs::create_directories(data());
    engine::Preferences prefs(engine::preferences_file(data()));
    prefs.set_string(names::pref::kSlomo, slomo);
    prefs.set_string(names::pref::kDoubleShoot, doubleshoot);
    // The write must be finished before play() starts another process that reads the file. A
    // failure here ends this helper but not the test that called it.
    ASSERT_TRUE(prefs.flush(std::chrono::seconds(5)));
  }
  static std::string stored(const json& d, std::string_view key) {
    // The counters are stored as strings, hence comparisons with "23" rather than 23. The dump is
    // const, so operator[] cannot add a missing key: the key has to be present.
    return d["preferences"][std::string(key)].get<std::string>();
  }
  static std::string label(const json& d, const char* name) {
    for (const auto& l : d["labels"])
      if (l["name"] == name) return l["text"].get<std::string>();
    // An ordinary text instead of an exception, so a missing label shows up as a readable mismatch
    // in the comparison.
    return "<none>";
  }

  std::string output;
};

TEST_F(StoreAndShare, EveryPackAddsItsAmountToTheStoredCounters) {
  // Unequal starting values, so that a mix-up of the two counters would show.
  store_counters("3", "0");
  ASSERT_EQ(play("store_every_pack.txt", 1), 0) << output;
  // Taken before the first purchase: it shows that the game picked up the seeded 3 and 0.
  const json opened = dump("p0.json");
  EXPECT_TRUE(opened["shown"]["StoreScreen"].get<bool>());
  EXPECT_FALSE(opened["shown"]["MainMenu"].get<bool>());
  EXPECT_EQ(opened["power_up_counters"]["SlowMotionCount"], "3");
  EXPECT_EQ(opened["power_up_counters"]["DoubleShootCount"], "0");
  // Each row holds running totals, so a wrong amount in one step also upsets the rows after it.
  // For example, 3 + 20 = 23 after the first pack, then 23 + 6 = 29, while the other counter stays
  // at 20.
  struct Step {
    const char* file;
    const char* slomo;
    const char* doubleshoot;
  } steps[] = {
      {"p1.json", "23", "20"},  // megapack10 on 3 and 0
      {"p2.json", "29", "20"},  // SlomoOnClick3 adds 6
      {"p3.json", "29", "26"},  // DoubleShootOnClick3
      {"p4.json", "39", "26"},  // SlomoOnClick5 adds 10
      {"p5.json", "39", "36"},  // DoubleShootOnClick5
      {"p6.json", "59", "36"},  // SlomoOnClick10 adds 20
      {"p7.json", "59", "56"},  // DoubleShootOnClick10
      {"p8.json", "69", "66"},  // megapack5 adds 10 and 10
  };
  for (const auto& s : steps) {
    const json d = dump(s.file);
    EXPECT_EQ(stored(d, names::pref::kSlomo), s.slomo) << s.file;
    EXPECT_EQ(stored(d, names::pref::kDoubleShoot), s.doubleshoot) << s.file;
    // The counter the game reports has to agree with the stored preference, not merely follow it
    // later.
    EXPECT_EQ(d["power_up_counters"]["SlowMotionCount"], s.slomo) << s.file;
  }
  const json back = dump("back.json");
  EXPECT_FALSE(back["shown"]["StoreScreen"].get<bool>());
  EXPECT_TRUE(back["shown"]["MainMenu"].get<bool>());
}

TEST_F(StoreAndShare, AnEmptyStoreStartsANewPlayerWithOneOfEach) {
  // store_counters() is not called, so the game starts without stored preferences and has to
  // supply both values itself.
  ASSERT_EQ(play("store_notification.txt", 1), 0) << output;
  const json d = dump("n_open.json");
  EXPECT_EQ(stored(d, names::pref::kSlomo), "1");
  EXPECT_EQ(stored(d, names::pref::kDoubleShoot), "1");
}

TEST_F(StoreAndShare, OfflineTheNotificationStaysWithTheMissingConnectionMessage) {
  // The flag makes the result independent of the machine's real connection.
  ASSERT_EQ(play("store_notification.txt", 1, "--offline"), 0) << output;
  const json later = dump("n_later.json");
  EXPECT_TRUE(later["shown"]["StoreNotification"].get<bool>());
  EXPECT_EQ(label(later, "StoreNotificationText"),
            "Check your Internet Connection and try again !!");
  EXPECT_FALSE(dump("n_off.json")["shown"]["StoreNotification"].get<bool>());
}

TEST_F(StoreAndShare, OnlineTheNotificationClosesAfterThreeSecondsOfRealTime) {
  ASSERT_EQ(play("store_notification.txt", 1), 0) << output;
  const json open = dump("n_open.json");
  // Without --offline the text depends on the machine's network, so the message decides whether
  // this test applies. GTEST_SKIP returns at once, leaving the checks below unrun.
  if (label(open, "StoreNotificationText") != "Packs fill your counters at once")
    GTEST_SKIP() << "this machine reports no network";
  EXPECT_TRUE(open["shown"]["StoreNotification"].get<bool>());
  EXPECT_FALSE(dump("n_later.json")["shown"]["StoreNotification"].get<bool>());
}

TEST_F(StoreAndShare, TheRunEndSharesTheExactLinksAndATwiceSizedScreenshot) {
  ASSERT_EQ(play("share_from_run_end.txt", 2), 0) << output;
  const json d = dump("share.json");
  // The score is read from the same dump, so the expected link follows the run instead of a fixed
  // number.
  const std::string score = d["score_text"].get<std::string>();
  const fs::path shot = data() / "screenshot.png";
  const std::vector<std::string> urls = d["opened_urls"];
  // Fatal, because the three links are indexed below.
  ASSERT_EQ(urls.size(), 3u);
  // The text is compared in its encoded form, down to the lower-case hex digits: "+" is a space,
  // %2c a comma, %3f a question mark and %0a a line break, so "Hey%2c+I" reads "Hey, I".
  EXPECT_EQ(urls[0], "https://twitter.com/intent/tweet?text=Hey%2c+I+survived+" + score +
                         "s%2c+Can+you+beat+my+score%3f%0a%0aGet+the+Game%3a%0a"
                         "https%3a%2f%2fkorvan.example%2f");
  EXPECT_EQ(urls[1],
            "https://www.facebook.com/dialog/feed?app_id=000000000000000"
            "&link=https%3a%2f%2fkorvan.example%2f&picture=https%3a%2f%2fkorvan.example%2fshare.png"
            "&caption=Hey+babes1000&description=Love+it");
  EXPECT_EQ(urls[2], "file://" + shot.string()) << "the picture opens in the viewer";
  EXPECT_EQ(d["clipboard"], json::array({"Can you beat my score?"}));
  EXPECT_TRUE(d["shown"]["ShareConfirmation"].get<bool>());
  EXPECT_EQ(label(d, "SharePath"), shot.string());
  EXPECT_FALSE(dump("share_ok.json")["shown"]["ShareConfirmation"].get<bool>());

  // IMG_Load hands over a surface that the caller must free, which happens at the end of the test.
  SDL_Surface* first = IMG_Load(shot.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->w, 1080);
  EXPECT_EQ(first->h, 1920);
  // A copy is needed because the next play() writes its picture over this file.
  const fs::path kept = dir.path / "first.png";
  fs::copy_file(shot, kept);

  // A later share overwrites the same file with the new picture.
  ASSERT_EQ(play("share_again_with_name.txt", 2), 0) << output;
  SDL_Surface* second = IMG_Load(shot.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->w, 1080);
  EXPECT_EQ(second->h, 1920);
  std::ifstream a(kept, std::ios::binary), b(shot, std::ios::binary);
  const std::string first_bytes((std::istreambuf_iterator<char>(a)), {});
  const std::string second_bytes((std::istreambuf_iterator<char>(b)), {});
  EXPECT_NE(first_bytes, second_bytes) << "the typed name is in the new picture";
  int pictures = 0;
  // The data folder's own entries are counted, without its subfolders. One picture after two
  // shares means that the second replaced the first instead of being saved beside it.
  for (const auto& e : fs::directory_iterator(data()))
    if (e.path().extension() == ".png") ++pictures;
  EXPECT_EQ(pictures, 1);
  SDL_FreeSurface(first);
  SDL_FreeSurface(second);
}

// Bright pixels (a toast's text) in a rectangle of a picture.
int bright_pixels(SDL_Surface* picture, int x0, int y0, int x1, int y1) {
  // In this format the bytes of a pixel lie as red, green, blue, alpha on a little-endian machine,
  // so p[0] to p[2] below are the colours whatever format the PNG was loaded in.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_ABGR8888, 0);
  // -1 cannot be mistaken for a count, so a failed conversion also fails a test that expects 0.
  if (!rgba) return -1;
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    // Rows are stepped by pitch, which may be larger than width times 4. The right and bottom
    // edges are excluded and nothing is clipped, so the caller must keep the rectangle inside the
    // picture.
    const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) +
                      static_cast<std::ptrdiff_t>(y) * rgba->pitch;
    for (std::ptrdiff_t x = x0; x < x1; ++x) {
      const std::uint8_t* p = row + x * 4;
      // All three channels must exceed 120, so white and light grey count while a pure yellow of
      // 255, 255, 0 does not.
      if (p[0] > 120 && p[1] > 120 && p[2] > 120) ++n;
    }
  }
  SDL_FreeSurface(rgba);
  return n;
}

TEST_F(StoreAndShare, TheSharedPictureCarriesNoToastAndTheToastKeepsClearOfThePanel) {
  ASSERT_EQ(play("share_after_toast.txt", 2, "--width 540 --height 960"), 0) << output;
  // The toast is confirmed both before and after the share. Otherwise a picture without it might
  // just mean that it had already gone.
  const json before = dump("t_before.json");
  ASSERT_EQ(before["toast"]["text"], "Sharing Is Caring");
  EXPECT_EQ(dump("t_shared.json")["toast"]["text"], "Sharing Is Caring") << "still up after";
  SDL_Surface* shot = IMG_Load((data() / "screenshot.png").c_str());
  ASSERT_NE(shot, nullptr);
  // The rectangle below is given in pixels of the doubled picture, so it would cover the wrong
  // area at another width.
  ASSERT_EQ(shot->w, 1080);
  // The toast stands in the picture's top 180 rows (canvas units 30 to
  // 150, at twice the size); its title would be white text there.
  EXPECT_EQ(bright_pixels(shot, 220, 40, 900, 160), 0);
  SDL_FreeSurface(shot);
}

TEST_F(StoreAndShare, AnAdvertisingEventReachesTheGameSceneOnly) {
  // The script is written here rather than taken from scripts/, so play(), which looks its script
  // up by name, does not fit and the command is put together by hand.
  const fs::path script = dir.path / "ad.txt";
  std::ofstream(script) << "advance 0.5\nad-event anything\n";
  // The string ends at "--scene " so that both runs differ in the scene number alone. The
  // offscreen and dummy drivers let SDL start without a display or a sound device.
  const std::string run = "cd '" + dir.path.string() +
                          "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + KORVAN_BINARY +
                          "' --headless --no-draw --data-dir '" + data().string() + "' --script '" +
                          script.string() + "' --scene ";
  // std::system returns a wait status, from which WEXITSTATUS takes the exit code: 0 where the
  // event is handled, 2 where the script's command fails.
  EXPECT_EQ(WEXITSTATUS(std::system((run + "2 >/dev/null 2>&1").c_str())), 0);
  EXPECT_EQ(WEXITSTATUS(std::system((run + "1 >/dev/null 2>&1").c_str())), 2)
      << "the menu has no handler";
}

}  // namespace
