// A run played from outside by someone who wants a better score than they
// earned: the real executable, headless, driven by the scripts in scripts/,
// with the state dumps read back. Seed 7 gives an idle turret its first hit
// at about 5.05 s and, after the automatic revive, its second at about 9.95 s.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

// Each test plays one or more scripts through the real executable, then reads back the JSON dumps
// those scripts left in dir. The data folder lives as long as the test, so a second script in the
// same test starts with the preferences the first one saved.
class RunIntegrity : public ::testing::Test {
 protected:
  testing_support::TempFolder dir;

  fs::path data() const { return dir.path / "data"; }

  // Runs a script (a file of scripts/ or a text) in the game scene.
  void play(const std::string& script_name) { run_file(app_test::script_file(script_name)); }
  // Successive texts overwrite the same generated.txt, which is fine because run_file returns only
  // after the game has exited.
  void play_text(const std::string& text) {
    const fs::path file = dir.path / "generated.txt";
    std::ofstream(file) << text;
    run_file(file);
  }
  // The seed is fixed, so timings and enemy positions found in one run hold for the next. The
  // game's working folder is dir.path, which is where dump() looks for the files a script names.
  void run_file(const fs::path& script) {
    const auto run = app_test::korvan("--headless --no-draw --scene 2 --seed 7 --data-dir '" +
                                          data().string() + "' --script '" + script.string() + "'",
                                      dir.path);
    // A fatal assertion leaves only this function, not the test that called it. After a failed run
    // the test goes on to its dumps, and a dump that was not written makes the JSON parse throw.
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  json dump(const std::string& name) const { return app_test::read_json(dir.path / name); }
  // The name must be present in the dump: operator[] on a const json object does not tolerate a
  // missing key.
  static bool shown(const json& d, const char* name) { return d["shown"][name].get<bool>(); }
  static double scale(const json& d) { return d["time_scale"].get<double>(); }
  static std::string score(const json& d) { return d["score_text"].get<std::string>(); }
  static int revive_sounds(const json& d) { return d["audio"]["ReviveSound"]["plays"].get<int>(); }
};

TEST_F(RunIntegrity, APauseDuringTheFreezeHoldsEverythingAndTheSavedScoreIsTheTimeAlive) {
  play("pause_in_freeze.txt");
  const json frozen = dump("a_frozen.json");
  ASSERT_FALSE(shown(frozen, "Player")) << "the first volley has hit";
  // Both dumps are held against the same frozen state, so a clock that crept on between the two
  // pauses would show in the second one's score.
  for (const char* name : {"a_paused.json", "a_paused_later.json"}) {
    const json paused = dump(name);
    EXPECT_TRUE(shown(paused, "PauseBackground")) << name;
    EXPECT_EQ(scale(paused), 0.0) << name << ": the automatic revive must not start the clock";
    EXPECT_TRUE(shown(paused, "Player")) << name << ": back, and not shot down behind the menu";
    EXPECT_EQ(score(paused), score(frozen)) << name;
  }
  // The counterpart of the loop above: the score must move again, or a clock that never restarted
  // would pass as a well kept pause.
  const json resumed = dump("a_resumed.json");
  EXPECT_EQ(scale(resumed), 1.0);
  EXPECT_NE(score(resumed), score(frozen));

  const json menu = dump("a_menu.json");
  ASSERT_TRUE(shown(menu, "ReviveMenu"));
  const json saved = dump("a_saved.json");
  // The highscore table is JSON text stored inside a string preference, so it is parsed a second
  // time here.
  const json table =
      json::parse(saved["preferences"][names::pref::kHighscoreTable].get<std::string>());
  ASSERT_EQ(table["highscoreEntryList"].size(), 1u);
  EXPECT_EQ(table["highscoreEntryList"][0]["name"], " Eve  ") << "typed blanks are kept";
  // The score shown when the turret went down for good is what is saved, and
  // it counts only time alive: 5.1 s before the first hit, then from Resume.
  EXPECT_EQ(table["highscoreEntryList"][0]["score"].get<double>(), std::stod(score(menu)));
  // The save time is compared with a tolerance, unlike the score in the table, which must equal
  // the shown text exactly once both are read as numbers.
  EXPECT_NEAR(saved["preferences"][names::pref::kSaveTime].get<double>(), std::stod(score(menu)),
              1e-4);
  EXPECT_LT(std::stod(score(menu)), std::stod(score(resumed)) + 15.0);
}

TEST_F(RunIntegrity, APauseRightAfterAMenuReviveKeepsTheClockStopped) {
  play("pause_after_menu_revive.txt");
  const json menu = dump("b_menu.json");
  ASSERT_TRUE(shown(menu, "ReviveMenu"));
  // The turret is back while the scale is still 0, so its return and the start of the clock are
  // checked as two separate things.
  const json paused = dump("b_paused.json");
  EXPECT_TRUE(shown(paused, "Player"));
  EXPECT_EQ(scale(paused), 0.0);
  EXPECT_EQ(score(paused), score(menu));
  EXPECT_EQ(scale(dump("b_resumed.json")), 1.0);
}

TEST_F(RunIntegrity, SlowMotionDuringTheFreezeNeitherStartsNorCutsItShort) {
  play("slow_in_freeze.txt");
  const json frozen = dump("c_frozen.json");
  const json after = dump("c_after.json");
  // Slow motion sets a time scale of its own; were it applied here, the scale would leave 0 and
  // the frozen clock would run.
  EXPECT_EQ(scale(after), 0.0);
  EXPECT_FALSE(shown(after, "Player")) << "the freeze lasts its 2 s";
  EXPECT_EQ(score(after), score(frozen));
  EXPECT_EQ(after["power_up_counters"]["SlowMotionCount"], "1") << "nothing spent";
  const json back = dump("c_back.json");
  EXPECT_TRUE(shown(back, "Player"));
  EXPECT_EQ(scale(back), 1.0);
}

TEST_F(RunIntegrity, ActionKeysAndPadButtonsDoNothingBehindTheMenus) {
  play("keys_behind_menus.txt");
  // Each pair is a dump from before and one from after the key presses, once for the pause menu
  // and once for the revive menu.
  const std::pair<const char*, const char*> menus[] = {
      {"d_paused.json", "d_keys_paused.json"},
      {"d_menu.json", "d_keys_menu.json"},
  };
  for (const auto& [before_name, after_name] : menus) {
    const json before = dump(before_name);
    const json after = dump(after_name);
    EXPECT_EQ(scale(after), 0.0) << after_name;
    EXPECT_EQ(after["power_up_counters"], before["power_up_counters"]) << after_name;
    // A tag absent from the dump counts as 0 bullets, hence value() with a default instead of
    // operator[].
    EXPECT_EQ(after["tags"].value(std::string(names::tag::kBullet), 0), 0) << after_name;
    EXPECT_EQ(after["turret_angle"], before["turret_angle"]) << after_name;
    EXPECT_EQ(score(after), score(before)) << after_name;
    EXPECT_EQ(shown(after, "PauseBackground"), shown(before, "PauseBackground")) << after_name;
    EXPECT_EQ(shown(after, "ReviveMenu"), shown(before, "ReviveMenu")) << after_name;
  }
  // The loop only proves that before and after agree, which would also hold with both menus
  // closed. These two lines make sure the menus were really open.
  EXPECT_TRUE(shown(dump("d_keys_paused.json"), "PauseBackground"));
  EXPECT_TRUE(shown(dump("d_keys_menu.json"), "ReviveMenu"));
}

TEST_F(RunIntegrity, ASlowFrameStopsItsStepsAtTheHit) {
  play("slow_frame_hit.txt");
  // Run to its end, the frame would bring the level time to about 4.9 + 0.33 = 5.23 s. The bound
  // of 5.12 below lies between that and the hit near 5.05 s, so it tells the two outcomes apart.
  const json slow = dump("e_slow.json");
  EXPECT_FALSE(shown(slow, "Player"));
  EXPECT_FALSE(shown(slow, "ReviveMenu")) << "one hit in the frame: the forgiven one";
  // The frame began at 4.9 s and ran a third of a second; the hit came near
  // 5.05 s, and nothing ran after it.
  EXPECT_LT(slow["level_time"].get<double>(), 5.12);
  EXPECT_TRUE(shown(dump("e_back.json"), "Player"));
}

TEST_F(RunIntegrity, TheRewardedReviveGrantedOnceAndTwice) {
  play("rewarded_revive.txt");
  const json menu = dump("f_menu.json");
  ASSERT_TRUE(shown(menu, "ReviveMenu"));
  const json granted = dump("f_granted.json");
  EXPECT_FALSE(shown(granted, "ReviveMenu"));
  EXPECT_EQ(scale(granted), 0.0) << "the clock waits for the turret's return";
  EXPECT_EQ(score(granted), score(menu));
  const json back = dump("f_back.json");
  EXPECT_TRUE(shown(back, "Player"));
  EXPECT_EQ(scale(back), 1.0);
  EXPECT_EQ(revive_sounds(back), 1) << "the second grant is no second revive";
  // At the next death the menu offers only the restart.
  const json next = dump("f_next.json");
  ASSERT_TRUE(shown(next, "ReviveMenu"));
  EXPECT_FALSE(shown(next, "Revive"));
  EXPECT_TRUE(shown(next, "ReviveText"));
  EXPECT_TRUE(shown(next, "Restart"));
}

TEST_F(RunIntegrity, TheRewardedReviveAfterTheMenuReviveIsItsOwnAllowance) {
  play("rewarded_after_menu_revive.txt");
  const json menu = dump("g_menu.json");
  ASSERT_TRUE(shown(menu, "ReviveMenu")) << "a hit after the menu revive";
  // The count going from 1 here to 2 below shows that the reward still revives after the menu's
  // own revive has been used.
  EXPECT_EQ(revive_sounds(menu), 1);
  const json after = dump("g_after.json");
  EXPECT_TRUE(shown(after, "Player"));
  EXPECT_EQ(revive_sounds(after), 2);
  EXPECT_EQ(scale(after), 1.0);
}

TEST_F(RunIntegrity, ThreeDoubleShotsAimedAtTheFirstEnemyKillIt) {
  // Where the first enemy stands, then turn to it with the keys (180 degrees
  // a second) and fire three double shots.
  play_text("advance 2.3\ndump aim.json\n");
  const json aim = dump("aim.json");
  // Must be fatal, since the next line indexes the first enemy.
  ASSERT_EQ(aim["enemies"].size(), 1u);
  const double bearing = aim["enemies"][0]["bearing"].get<double>();
  // The turn keys follow the design's buttons: Right turns counter-clockwise.
  const char* key = bearing > 0 ? "Right" : "Left";
  // One step turns 3.6 degrees, which at 180 degrees a second makes 50 steps a second. Rounding to
  // whole steps misses the bearing by at most 1.8 degrees, within the 4 allowed below.
  const long steps = std::lround(std::abs(bearing) / 3.6);
  // With 60 frames to 50 steps, a step takes 1.2 frames. A bearing of 90 gives 25 steps, so 30
  // frames less one: "frames 29". The text opens with the same 2.3 s advance as the run that
  // measured the bearing, so the enemy stands where it was seen.
  const auto turn = [&] {
    return "advance 2.3\nkeydown " + std::string(key) + "\nframes " +
           std::to_string(std::lround(steps * 1.2) - 1) + "\nkeyup " + key + "\n";
  };
  play_text(turn() + "dump aimed.json\n");
  const json aimed = dump("aimed.json");
  EXPECT_NEAR(aimed["turret_angle"].get<double>(), bearing, 4.0);
  // The game starts afresh, so the whole turn is played again before the shots. The pair dump
  // comes 0.1 s after the first shot, while only that shot's two bullets can be out.
  play_text(turn() +
            "tap DoubleShoot\ntap Fire\nadvance 0.1\ndump pair.json\nadvance 0.3\ntap Fire\n"
            "advance 0.4\ntap Fire\nadvance 1\ndump shot.json\n");
  EXPECT_EQ(dump("pair.json")["tags"][std::string(names::tag::kBullet)], 2)
      << "the two muzzles' bullets must not remove each other";
  const json shot = dump("shot.json");
  // At least one, not exactly one: the later shots may hit something else as well.
  EXPECT_GE(shot["kills"].get<int>(), 1);
}

TEST_F(RunIntegrity, ARestartAfterSpendingBothPowerUpsGivesNothingBack) {
  {
    // The block closes the preferences before the game opens the same file. The flush is waited
    // for, up to 5 s, because the game would otherwise start without these counts.
    engine::Preferences prefs(engine::preferences_file(data()));
    prefs.set_string(names::pref::kSlomo, "3");
    prefs.set_string(names::pref::kDoubleShoot, "3");
    ASSERT_TRUE(prefs.flush(std::chrono::seconds(5)));
  }
  play("restart_after_power_ups.txt");
  const json spent = dump("i_spent.json");
  EXPECT_EQ(spent["preferences"][names::pref::kSlomo], "2") << "stored the moment it is spent";
  EXPECT_EQ(spent["preferences"][names::pref::kDoubleShoot], "2");
  // Both counters started at 3 and one of each was spent. A restart that brought back the counts
  // from the start of the run would show 3 here instead of 2.
  const json restarted = dump("i_restart.json");
  EXPECT_EQ(restarted["power_up_counters"]["SlowMotionCount"], "2");
  EXPECT_EQ(restarted["power_up_counters"]["DoubleShootCount"], "2");
}

}  // namespace
