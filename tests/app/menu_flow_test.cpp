// The way from the splash to the menu and on into a run, the rating prompt
// over several visits and the menu's blobs, driven from outside through the
// real executable in headless mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "game/core/names.h"
#include "tests/app/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives the real executable with input scripts and judges it by the JSON dumps and the printed
// output it leaves. Each run is a new process, but the runs of one test share a data folder, so
// stored preferences carry over and a second run counts as a second visit to the menu. Dumps and
// output are overwritten by later runs that use the same names, so a test must read them before it
// runs again. The lookup helpers turn an absent entry into a default value instead of failing.
class MenuFlow : public ::testing::Test {
 protected:
  // The framework builds a new fixture for each test, so preferences never pass from one test to
  // another, only between the runs of one test.
  testing_support::TempFolder dir;
  std::string output;  // what the last run printed

  // Runs a script of scripts/ (or a text) from scene `scene`.
  void run(const std::string& script_name, int scene, const std::string& flags = "--online",
           const std::string& env = "") {
    run_file(app_test::script_file(script_name), scene, flags, env);
  }
  void run_text(const std::string& text, int scene, const std::string& flags = "--online") {
    const fs::path file = dir.path / "generated.txt";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // program opens it.
    std::ofstream(file) << text;
    run_file(file, scene, flags);
  }
  void run_file(const fs::path& script, int scene, const std::string& flags,
                const std::string& env = "") {
    const auto run = app_test::korvan(
        "--headless --no-draw --seed 7 " + flags + " --scene " + std::to_string(scene) +
            " --data-dir '" + (dir.path / "data").string() + "' --script '" + script.string() + "'",
        dir.path, env);
    output = run.output;
    // A fatal assertion needs a function returning void, which is why the runners hand the printed
    // text back through a member.
    ASSERT_EQ(run.exit_code, 0) << output;
  }
  json dump(const std::string& name) const { return app_test::read_json(dir.path / name); }
  static std::string label(const json& d, const char* name) {
    for (const auto& l : d["labels"])
      if (l["name"] == name) return l["text"];
    // A marker rather than an empty string, because a label can be on screen with no text, as
    // LoadingDots is in loading_1.json.
    return "<not shown>";
  }
  static int pref(const json& d, std::string_view key) {
    const auto& p = d["preferences"];
    auto it = p.find(std::string(key));
    // A missing key reads as 0 here; tests that must tell a deleted preference from a stored 0 ask
    // contains() instead.
    return it == p.end() ? 0 : it->get<int>();
  }
  static int blobs(const json& d) {
    const auto& tags = d["tags"];
    auto it = tags.find(std::string(names::tag::kBlob));
    // No entry for the tag is taken as no blobs.
    return it == tags.end() ? 0 : it->get<int>();
  }
};

TEST_F(MenuFlow, ColdStartReachesTheMenuAtThreeAndAHalfSecondsAndNeverEarlier) {
  run("cold_start_to_menu.txt", 0);
  // This dump and the next bracket the change of scene: still the splash here, already the menu
  // there.
  EXPECT_EQ(dump("splash_late.json")["scene"], 0);
  const json menu = dump("menu_first.json");
  EXPECT_EQ(menu["scene"], 1);
  EXPECT_TRUE(menu["shown"]["Play"].get<bool>());
  EXPECT_EQ(menu["time_scale"].get<double>(), 0.0) << "the menu runs with the time scale at 0";
}

TEST_F(MenuFlow, AnyKeyOrTapSkipsTheSplash) {
  // Three frames are a small fraction of the 3.5 s the splash lasts by itself, so only the key can
  // have brought the menu.
  run_text("frames 3\nkey Space\ndump skipped.json\n", 0);
  EXPECT_EQ(dump("skipped.json")["scene"], 1);
}

TEST_F(MenuFlow, PlayShowsMovingDotsAndAGrowingBarWhileTheGameSceneLoads) {
  run("play_through_loading.txt", 1);
  const json d0 = dump("loading_0.json"), d1 = dump("loading_1.json"), d2 = dump("loading_2.json");
  // Through all three dumps the menu scene is still the current one; only its load screen has
  // replaced the main menu.
  for (const json* d : {&d0, &d1, &d2}) {
    EXPECT_EQ((*d)["scene"], 1);
    EXPECT_TRUE((*d)["shown"]["LoadScreen"].get<bool>());
    EXPECT_FALSE((*d)["shown"]["MainMenu"].get<bool>());
  }
  EXPECT_EQ(label(d0, "LoadingDots"), ". . .") << "the scene's text for the first 0.5 s";
  EXPECT_EQ(label(d1, "LoadingDots"), "");
  EXPECT_EQ(label(d2, "LoadingDots"), ".");
  const json run = dump("run.json");
  EXPECT_EQ(run["scene"], 2);
  EXPECT_EQ(run["time_scale"].get<double>(), 1.0);
}

TEST_F(MenuFlow, TheRatingPromptAtTheSecondVisitThenRateLaterAndRateNow) {
  const std::string visit = "frames 2\ndump visit.json\n";
  run_text(visit, 1);
  json first = dump("visit.json");
  EXPECT_EQ(pref(first, names::pref::kRateCount), 1);
  EXPECT_FALSE(first["shown"]["RatingScreen"].get<bool>());

  // One run gives both dumps: visit.json is written before the tap, while the prompt is up, and
  // later.json after it.
  run_text(visit + "tap RateLater\nframes 2\ndump later.json\n", 1);
  const json second = dump("visit.json");
  EXPECT_TRUE(second["shown"]["RatingScreen"].get<bool>());
  EXPECT_FALSE(second["shown"]["MainMenu"].get<bool>());
  // The first visit left 1, and this one leaves 3: one for the visit and one more when the prompt
  // shows.
  EXPECT_EQ(pref(second, names::pref::kRateCount), 3);
  const json later = dump("later.json");
  EXPECT_TRUE(later["shown"]["MainMenu"].get<bool>());
  // The visit count at which the prompt returns. The test accepts 6 to 9 and carries the actual
  // number on.
  const int again = pref(later, names::pref::kRateAgainAt);
  EXPECT_GE(again, 6);
  EXPECT_LE(again, 9);

  // Visits until the count reaches "l": the prompt shows there, once.
  int shown_at = 0;
  // The count stands at 3, so the next visit makes it 4 and v follows the count. If the prompt is
  // due at 6, visits 4 and 5 pass without it and the loop stops at 6. The bound of 10 lies past
  // the latest permitted 9, and shown_at stays 0 if no prompt comes.
  for (int v = 4; v <= 10 && !shown_at; ++v) {
    run_text(visit, 1);
    if (dump("visit.json")["shown"]["RatingScreen"].get<bool>()) shown_at = v;
  }
  EXPECT_EQ(shown_at, again);
  // Reads the dump of the visit that ended the loop; the prompt has again added one to the count,
  // so 6 becomes 7.
  EXPECT_EQ(pref(dump("visit.json"), names::pref::kRateCount), again + 1);

  // R (development key) starts the prompt over; at its second visit: rate now.
  run_text("frames 2\nkey R\nframes 2\ndump reset.json\n", 1, "--online --dev");
  const json reset = dump("reset.json");
  // The reset must remove the keys, which pref() could not tell from a stored 0.
  EXPECT_FALSE(reset["preferences"].contains(std::string(names::pref::kRateCount)));
  EXPECT_FALSE(reset["preferences"].contains(std::string(names::pref::kRateAgainAt)));
  // With the count gone this is a first visit again; the prompt that RateNow needs comes up in the
  // next run.
  run_text(visit, 1);
  run_text("frames 2\ntap RateNow\nframes 2\ndump now.json\n", 1);
  const json now = dump("now.json");
  EXPECT_EQ(pref(now, names::pref::kRated), 10);
  // Fatal, because the next line indexes the list.
  ASSERT_EQ(now["opened_urls"].size(), 1u);
  EXPECT_NE(now["opened_urls"][0].get<std::string>().find("rate"), std::string::npos);

  run_text(visit, 1);
  EXPECT_FALSE(dump("visit.json")["shown"]["RatingScreen"].get<bool>()) << "rated: never again";
  run_text(visit, 1, "--offline");
  EXPECT_EQ(pref(dump("visit.json"), names::pref::kRated), 10);
}

TEST_F(MenuFlow, TheRatingPromptWaitsUntilTheSaveConfirmationHasGone) {
  run("rating_after_save.txt", 1);
  const json saved = dump("a_saved.json");
  ASSERT_EQ(saved["scene"], 1);
  EXPECT_TRUE(saved["shown"]["SaveConfirmation"].get<bool>());
  EXPECT_EQ(label(saved, "SaveConfirmationTitle"), "NEW BEST!");
  EXPECT_FALSE(saved["shown"]["RatingScreen"].get<bool>()) << "not over the confirmation";
  // The same 3 that a second visit leaves when its prompt shows at once, so the count does not
  // wait for the confirmation to go.
  EXPECT_EQ(pref(saved, names::pref::kRateCount), 3) << "the visit still counts at once";
  const json prompt = dump("a_prompt.json");
  EXPECT_FALSE(prompt["shown"]["SaveConfirmation"].get<bool>());
  EXPECT_TRUE(prompt["shown"]["RatingScreen"].get<bool>()) << "then it has its turn";
}

TEST_F(MenuFlow, AVisitWithoutNetworkNeitherCountsNorPrompts) {
  run_text("frames 2\ndump visit.json\n", 1, "--offline");
  // Two visits, since online the second is the one that prompts. A count never written also reads
  // as 0.
  run_text("frames 2\ndump visit.json\n", 1, "--offline");
  EXPECT_EQ(pref(dump("visit.json"), names::pref::kRateCount), 0);
}

TEST_F(MenuFlow, BlobsAppearAtZeroFourAndNineSecondsThenThirtyFiveFortyAndFortySix) {
  run("menu_blobs.txt", 1);
  // The file names give the seconds. Dumps on both sides of 4, 9 and 35 s pin those arrivals: the
  // count is 3 at 9.1 s, still 3 at 34.9 s and 4 at 35.1 s.
  const struct {
    const char* file;
    int count;
  } expected[] = {{"blobs_0.json", 1},    {"blobs_3_9.json", 1},  {"blobs_4_1.json", 2},
                  {"blobs_8_9.json", 2},  {"blobs_9_1.json", 3},  {"blobs_34_9.json", 3},
                  {"blobs_35_1.json", 4}, {"blobs_40_1.json", 5}, {"blobs_46_1.json", 6}};
  for (const auto& e : expected) EXPECT_EQ(blobs(dump(e.file)), e.count) << e.file;
}

TEST_F(MenuFlow, LinksOpenTheirAddressesAndTheSharesStoreA) {
  run_text(
      "frames 2\ntap FB\ntap Twitter\ntap QUIMBEL\ntap Options\nadvance 0.5\n"
      "tap Privacypolicy\ntap EnginePolicy\ntap OptionsBack\nadvance 0.5\nframes 2\n"
      "dump links.json\n",
      1);
  const json d = dump("links.json");
  const auto& urls = d["opened_urls"];
  // Five taps lead out: FB, Twitter, QUIMBEL and the two policies. The order of the taps is the
  // order of the list.
  ASSERT_EQ(urls.size(), 5u) << d["opened_urls"];
  EXPECT_NE(urls[0].get<std::string>().find("/dialog/feed"), std::string::npos);
  EXPECT_NE(urls[1].get<std::string>().find("/intent/tweet"), std::string::npos);
  // Headless runs launch nothing and log each address instead.
  for (const auto& url : urls)
    EXPECT_NE(output.find("Open URL: " + url.get<std::string>() + "\n"), std::string::npos) << url;
  EXPECT_EQ(pref(d, names::pref::kShared), 1);
  EXPECT_FALSE(d["shown"]["OptionsBackground"].get<bool>()) << "the way back closes the panel";
}

TEST_F(MenuFlow, TheMenuOpensTheAddressesOfTheLinksFileAndSaysWhenOneCannotOpen) {
  const fs::path docs = dir.path / "docs";
  fs::create_directories(docs);
  std::ofstream(docs / "policy.md") << "# Policy\n";
  // The relative paths are resolved against the folder of this file. Only policy.md is created, so
  // docs/gone.md is the page that cannot open.
  std::ofstream(dir.path / "links.json") << R"({
    "privacy_policy": "docs/policy.md", "engine_policy": "docs/gone.md",
    "share_target": "https://store.test/k", "feed_dialog": "https://feed.test/dialog/feed",
    "app_id": "77", "picture": "https://pic.test/p.png", "tweet_intent": "https://tw.test/intent/tweet"
  })";
  run("menu_links.txt", 1, "--online",
      "KORVAN_LINKS_CONFIG='" + (dir.path / "links.json").string() + "' ");
  const json privacy = dump("l_privacy.json");
  const auto& urls = privacy["opened_urls"];
  ASSERT_EQ(urls.size(), 4u) << urls;
  // rfind with position 0 tests the start of the address only. The share target and picture must
  // arrive percent-encoded, with ":" as %3a and "/" as %2f.
  EXPECT_EQ(
      urls[0].get<std::string>().rfind("https://feed.test/dialog/feed?app_id=77&link=https%3a%2f%2f"
                                       "store.test%2fk&picture=https%3a%2f%2fpic.test%2fp.png",
                                       0),
      0u)
      << urls[0];
  EXPECT_EQ(urls[1].get<std::string>().rfind("https://tw.test/intent/tweet?text=", 0), 0u)
      << urls[1];
  EXPECT_NE(urls[1].get<std::string>().find("https%3a%2f%2fstore.test%2fk"), std::string::npos);
  // Opened directly, the share target stays unencoded.
  EXPECT_EQ(urls[2], "https://store.test/k");
  // The canonical form resolves symbolic links, which a temporary folder's path may contain.
  EXPECT_EQ(urls[3], "file://" + fs::weakly_canonical(docs / "policy.md").string());
  EXPECT_EQ(label(privacy, "LinkNotice"), "<not shown>") << "a page that opened says nothing";

  const json missing = dump("l_missing.json");
  EXPECT_EQ(label(missing, "LinkNotice"), "Could not open the engine's privacy policy");
  EXPECT_NE(output.find("gone.md is not there"), std::string::npos) << output;
  EXPECT_EQ(label(dump("l_quiet.json"), "LinkNotice"), "<not shown>") << "the line goes after 3 s";
  const json no_browser = dump("l_no_browser.json");
  EXPECT_EQ(label(no_browser, "LinkNotice"), "Could not open the feed dialog");
  EXPECT_EQ(pref(no_browser, names::pref::kShared), 1) << "the share report is the design's";
}

TEST_F(MenuFlow, ThePrivacyPolicyIsTheShippedDocument) {
  // No links file is passed in, so the address comes from the program's own configuration.
  run_text("frames 2\ntap Options\nadvance 0.5\ntap Privacypolicy\ndump p.json\n", 1);
  const json d = dump("p.json");
  const auto& urls = d["opened_urls"];
  ASSERT_EQ(urls.size(), 1u);
  const std::string url = urls[0];
  EXPECT_EQ(url.rfind("file://", 0), 0u) << url;
  // The folder in front depends on where the program stands, so only the scheme and the tail are
  // checked.
  EXPECT_NE(url.find("/docs/PRIVACY.md"), std::string::npos) << url;
}

TEST_F(MenuFlow, KeyboardAndControllerReachEveryScreenAndTheResetIsConfirmed) {
  // Down from Play to the highscores, in, reset asked and declined, then
  // confirmed; back out with Escape and into a run with Enter.
  run_text(
      "frames 2\nkey Down\nkey Enter\nframes 2\ndump scores.json\n"
      "key Right\nkey Enter\nframes 2\ndump confirm.json\npad B\nframes 2\ndump kept.json\n"
      "key Right\nkey Enter\nkey Left\nkey Enter\nframes 2\ndump cleared.json\n"
      "key Escape\nframes 2\ndump back.json\nkey Up\nkey Enter\nadvance 2\ndump run.json\n",
      1, "--offline");
  EXPECT_TRUE(dump("scores.json")["shown"]["HighScore"].get<bool>());
  EXPECT_TRUE(dump("confirm.json")["shown"]["ResetConfirm"].get<bool>());
  const json kept = dump("kept.json");
  EXPECT_FALSE(kept["shown"]["ResetConfirm"].get<bool>());
  // The table exists although no run was played in this data folder, so its absence after the
  // confirmed reset proves the deletion.
  EXPECT_TRUE(kept["preferences"].contains(std::string(names::pref::kHighscoreTable)));
  const json cleared = dump("cleared.json");
  EXPECT_FALSE(cleared["preferences"].contains(std::string(names::pref::kHighscoreTable)));
  EXPECT_TRUE(cleared["shown"]["TableCleared"].get<bool>());
  const json back = dump("back.json");
  EXPECT_FALSE(back["shown"]["HighScore"].get<bool>());
  EXPECT_TRUE(back["shown"]["MainMenu"].get<bool>());
  // The script relies on this too: from Highscores, Up leads to Play, and Enter then starts the
  // run checked last.
  EXPECT_EQ(back["focus"], "Highscores") << "back on the control the player came from";
  EXPECT_EQ(dump("run.json")["scene"], 2);
}

TEST_F(MenuFlow, DevelopmentKeysActOnlyWithDev) {
  // E goes down and up as separate steps with two frames between, because it acts while held; R is
  // a single press.
  const std::string script =
      "frames 2\nkeydown E\nframes 2\nkeyup E\nkey R\nframes 2\ndump after.json\n";
  // A first visit, so the script's own visit is the second and leaves the count at 3. Had R acted,
  // that key would be gone.
  run_text("frames 2\n", 1);
  run_text(script, 1);
  EXPECT_EQ(pref(dump("after.json"), names::pref::kRateCount), 3) << "without --dev nothing";
  run_text(script, 1, "--online --dev");
  EXPECT_TRUE(dump("after.json")["preferences"].empty()) << "E held deletes every preference";
}

}  // namespace
