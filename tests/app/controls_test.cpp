// The run played with the keyboard only, with a controller only, and left
// by losing the window's focus: the real executable, headless, driven by the
// scripts in scripts/, with the state dumps read back (seed 7: an idle
// turret is hit at about 5.05 s and for good at about 9.95 s).
#include <gtest/gtest.h>

#include <cmath>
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

// Plays scripts against the real executable in a folder of the test's own. The data folder inside
// it outlives each launch, so a second play() in the same test starts with the preferences and
// scores the first one left, while dumps of the same name are written over.
class Controls : public ::testing::Test {
 protected:
  testing_support::TempFolder dir;

  fs::path data() const { return dir.path / "data"; }

  // Starts straight in the run (scene 2) with a fixed seed. An empty `config` passes no --config
  // flag at all. The assertion inside ends only this helper, not the test that called it.
  void play(const std::string& script_name, const std::string& config = "") {
    std::string flags;
    if (!config.empty()) {
      const fs::path file = dir.path / "korvan.json";
      // The temporary stream closes at the end of this statement, so the file is complete before
      // the game starts.
      std::ofstream(file) << config;
      flags = " --config '" + file.string() + "'";
    }
    const auto run = app_test::korvan("--headless --no-draw --scene 2 --seed 7 --data-dir '" +
                                          data().string() + "'" + flags + " --script '" +
                                          app_test::script_file(script_name).string() + "'",
                                      dir.path);
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  json dump(const std::string& name) const { return app_test::read_json(dir.path / name); }
  // The lookup on a const object does not add a missing key, so `name` must be one the dump lists,
  // shown or not.
  static bool shown(const json& d, const char* name) { return d["shown"][name].get<bool>(); }
  static double scale(const json& d) { return d["time_scale"].get<double>(); }
  static std::string score(const json& d) { return d["score_text"].get<std::string>(); }
};

// Reads three moments of one run: focus lost, focus back and resumed. A time scale of 0 means the
// run stands still, and 1 means it plays.
TEST_F(Controls, LosingTheFocusMidRunOpensThePauseMenuUntilResume) {
  play("focus_lost_mid_run.txt");
  const json away = dump("f_away.json");
  EXPECT_TRUE(shown(away, "PauseBackground"));
  EXPECT_EQ(scale(away), 0.0);
  const json back = dump("f_back.json");
  EXPECT_TRUE(shown(back, "PauseBackground")) << "coming back leaves the menu open";
  EXPECT_EQ(scale(back), 0.0);
  // An unchanged score shows that no play went on behind the menu between the two dumps.
  EXPECT_EQ(score(back), score(away));
  const json resumed = dump("f_resumed.json");
  EXPECT_FALSE(shown(resumed, "PauseBackground"));
  EXPECT_EQ(scale(resumed), 1.0);
}

// Each tap toggles the pause, so taps 1, 3 and 5 must leave the menu open at scale 0, and taps 2,
// 4 and 6 must close it at scale 1. A tap that was lost or counted twice would break this
// alternation.
TEST_F(Controls, AKeyTappedWithinOneFrameIsOnePress) {
  play("instant_pause.txt");
  for (int i = 1; i <= 6; ++i) {
    const json d = dump("i_" + std::to_string(i) + ".json");
    EXPECT_EQ(shown(d, "PauseBackground"), i % 2 == 1) << "tap " << i;
    EXPECT_EQ(scale(d), i % 2 == 1 ? 0.0 : 1.0) << "tap " << i;
  }
}

// The same script as the focus test above, so the config entry alone accounts for the different
// outcome.
TEST_F(Controls, TheFocusPauseCanBeTurnedOff) {
  play("focus_lost_mid_run.txt", R"({"pause_on_focus_loss": false})");
  const json away = dump("f_away.json");
  EXPECT_FALSE(shown(away, "PauseBackground"));
  EXPECT_EQ(scale(away), 1.0);
}

}  // namespace

namespace {

// The table is stored as JSON text inside a preference, so the string taken from the dump has to
// be parsed a second time.
json table_of(const json& d) {
  return json::parse(
      d["preferences"][std::string(names::pref::kHighscoreTable)].get<std::string>());
}

TEST_F(Controls, AWholeRunWithTheKeyboardThenOneWithAControllerEachSaveAScore) {
  play("keyboard_run.txt");
  // Asserted rather than expected, because the later dumps mean nothing if the run never reached
  // the revive menu.
  ASSERT_TRUE(shown(dump("k_menu.json"), "ReviveMenu"));
  const json revived = dump("k_revived.json");
  EXPECT_FALSE(shown(revived, "ReviveMenu")) << "Enter revived";
  const json second = dump("k_second_menu.json");
  ASSERT_TRUE(shown(second, "ReviveMenu"));
  const json saved = dump("k_saved.json");
  EXPECT_EQ(saved["scene"], 1) << "the save leads to the menu";
  ASSERT_EQ(table_of(saved)["highscoreEntryList"].size(), 1u);
  EXPECT_EQ(table_of(saved)["highscoreEntryList"][0]["name"], "Ann");
  EXPECT_EQ(saved["preferences"][std::string(names::pref::kLastName)], "Ann");

  // The same data folder again: the first run's row and the remembered name are still there, which
  // is why two rows are expected below.
  play("controller_run.txt");
  ASSERT_TRUE(shown(dump("c_second_menu.json"), "ReviveMenu"));
  const json entry = dump("c_entry.json");
  EXPECT_TRUE(shown(entry, "EndPanel"));
  const json done = dump("c_saved.json");
  EXPECT_EQ(done["scene"], 1);
  const json rows = table_of(done)["highscoreEntryList"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["name"], "Ann");
  // Both rows carry the same name, so this check holds whichever of the two scores ranks first.
  EXPECT_EQ(rows[1]["name"], "Ann") << "the last name, offered again";
}

}  // namespace

namespace {

// How often the shot sound has played by the time of the dump. Tests subtract two dumps to count
// the shots between them.
int shots(const json& d) {
  return d["audio"]["ShotSound"]["plays"].get<int>();
}

// Plays one script twice, first without a config and then with the setting on. Without it a held
// button gives a single shot, so repeating is off by default.
TEST_F(Controls, HoldingFireRepeatsOnlyWithTheSetting) {
  play("hold_fire.txt");
  EXPECT_EQ(shots(dump("h_after.json")) - shots(dump("h_before.json")), 1) << "as designed";
  play("hold_fire.txt", R"({"hold_to_fire": true})");
  // The press, then one every 0.2 s of the held second.
  EXPECT_EQ(shots(dump("h_after.json")) - shots(dump("h_before.json")), 1 + 5);
}

std::string label_text(const json& d, const char* name) {
  for (const auto& l : d["labels"])
    if (l["name"] == name) return l["text"];
  // A marker instead of an empty string, so a failed comparison tells a missing label from one
  // with no text.
  return "<not shown>";
}

// Two launches share one data folder: the first changes the switch in the menu, the second plays a
// run with a config file that says the opposite.
TEST_F(Controls, TheOptionsPanelSwitchIsStoredAndHoldsOverTheConfigFile) {
  // Switched on in the menu's options panel: stored, and shown on the switch.
  const fs::path script = dir.path / "switch.txt";
  // Written here rather than kept in scripts/; the state is dumped once before the switch is
  // tapped and once after it.
  std::ofstream(script) << "frames 2\ntap Options\nadvance 0.5\ndump o_off.json\n"
                           "tap HoldToFire\nframes 1\ndump o_on.json\n";
  // Not play(), which would start in the run: the options panel is reached from the menu, scene 1.
  const auto run = app_test::korvan("--headless --no-draw --scene 1 --seed 7 --data-dir '" +
                                        data().string() + "' --script '" + script.string() + "'",
                                    dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(label_text(dump("o_off.json"), "HoldToFireLabel"), "HOLD TO FIRE: OFF");
  const json on = dump("o_on.json");
  EXPECT_EQ(label_text(on, "HoldToFireLabel"), "HOLD TO FIRE: ON");
  EXPECT_EQ(on["preferences"][std::string(names::pref::kHoldToFire)], 1);
  // The next launch repeats, though korvan.json says no.
  play("hold_fire.txt", R"({"hold_to_fire": false})");
  // The stored preference wins over the file. Had the config's false been obeyed, the difference
  // would be 1, as in the test above.
  EXPECT_EQ(shots(dump("h_after.json")) - shots(dump("h_before.json")), 1 + 5);
}

}  // namespace

namespace {

// The fire caption is hidden at the start, appears once keys are used and goes again after a
// touch. The restart button and its caption are then checked at the revive menu once the revive is
// gone.
TEST_F(Controls, KeyCaptionsFollowTheInputAndRRestartsOnceTheReviveIsUsedUp) {
  play("restart_by_key.txt");
  EXPECT_FALSE(shown(dump("r_start.json"), "FireKeys"));
  EXPECT_TRUE(shown(dump("r_keys.json"), "FireKeys"));
  EXPECT_FALSE(shown(dump("r_touched.json"), "FireKeys"));
  const json used_up = dump("r_used_up.json");
  ASSERT_TRUE(shown(used_up, "ReviveMenu"));
  EXPECT_TRUE(shown(used_up, "Restart"));
  EXPECT_TRUE(shown(used_up, "RestartKeys")) << "R / Y on the button";
  const json restarted = dump("r_restarted.json");
  EXPECT_EQ(restarted["scene"], 2);
  EXPECT_FALSE(shown(restarted, "ReviveMenu"));
  // The score text is read as a number; a value under 1 shows that the count began again instead
  // of carrying on from the old run.
  EXPECT_LT(std::stod(score(restarted)), 1.0) << "a new run";
}

}  // namespace

namespace {

// Like label_text, but a label that is not in the dump gives an empty string, which fails against
// any of the texts compared below.
std::string label(const json& d, const std::string& name) {
  for (const json& l : d["labels"])
    if (l["name"] == name) return l["text"];
  return {};
}

// One run dumped after keyboard input and again after controller input. The same caption objects
// must change their text, for example FireKeys from "Space / J" to "A".
TEST_F(Controls, KeyCaptionsNameTheInputUsedLast) {
  play("hints_follow_input.txt");
  const json keys = dump("h_keys.json");
  EXPECT_EQ(label(keys, "FireKeys"), "Space / J");
  EXPECT_EQ(label(keys, "PauseKeys"), "Escape / P");
  EXPECT_EQ(label(keys, "SwapKeys"), "K");
  const json pad = dump("h_pad.json");
  EXPECT_EQ(label(pad, "FireKeys"), "A");
  EXPECT_EQ(label(pad, "PauseKeys"), "Start");
  EXPECT_EQ(label(pad, "SlowMotionKeys"), "Y");
}

TEST_F(Controls, TheHitSoundsFromTheEnemyThatFired) {
  play("hit_from_bearing.txt");
  const json d = dump("hit.json");
  const json& hit = d["audio"]["HitSound"];
  // Exactly one hit, so the pan read below belongs to that shot and not to a later one.
  ASSERT_EQ(hit["plays"], 1) << hit;
  // The shot came from one of the enemies standing: its bearing (degrees
  // counter-clockwise from up) puts it at x = -sin.
  bool from_one = false;
  for (const json& e : d["enemies"]) {
    const double a = e["bearing"].get<double>() * 3.14159265358979 / 180.0;
    // The pan should be the negative sine of the bearing, so adding the sine gives nearly zero for
    // the right enemy. With a bearing of 90 degrees the sine is 1 and the pan must be -1.
    from_one = from_one || std::abs(hit["pan"].get<double>() + std::sin(a)) < 1e-3;
  }
  EXPECT_TRUE(from_one) << hit << d["enemies"];
  // A centred sound has a pan of 0 and would match an enemy straight ahead, so the hit must come
  // clearly from one side for the match above to prove anything.
  EXPECT_GT(std::abs(hit["pan"].get<double>()), 0.1) << "not from the middle";
}

// Follows the revive menu through three states: a fresh revive, a spent one not yet pressed, and a
// spent one after the press. Only the labels differ between the first two; the press is what swaps
// the button for the explanation and the restart button.
TEST_F(Controls, ASpentReviveLooksSpentBeforeItIsPressed) {
  play("spent_revive.txt");
  const json fresh = dump("s_fresh.json");
  ASSERT_TRUE(shown(fresh, "ReviveMenu"));
  EXPECT_EQ(label(fresh, "ReviveLabel"), "REVIVE");
  EXPECT_EQ(label(fresh, "ReviveOnce"), "One revive per run");
  const json spent = dump("s_spent.json");
  ASSERT_TRUE(shown(spent, "ReviveMenu"));
  EXPECT_TRUE(shown(spent, "Revive")) << "still offered: a press does what it always did";
  EXPECT_EQ(label(spent, "ReviveLabel"), "REVIVE USED");
  EXPECT_EQ(label(spent, "ReviveOnce"), "Your revive is spent this run");
  EXPECT_FALSE(shown(spent, "Restart"));
  const json pressed = dump("s_pressed.json");
  EXPECT_FALSE(shown(pressed, "Revive"));
  EXPECT_TRUE(shown(pressed, "ReviveText"));
  EXPECT_TRUE(shown(pressed, "Restart"));
  EXPECT_EQ(scale(pressed), 0.0) << "no revive";
}

// Covers the notice on connecting, then the notice, the pause and the released stick on
// disconnecting, and last the notice going away by itself.
TEST_F(Controls, AControllerPulledOutMidRunSaysSoPausesAndLeavesNothingHeld) {
  play("controller_unplugged.txt");
  const json connected = dump("u_connected.json");
  EXPECT_TRUE(shown(connected, "ControllerNotice"));
  EXPECT_EQ(label(connected, "ControllerNotice"), "Controller connected: Test Pad");
  const json gone = dump("u_gone.json");
  EXPECT_TRUE(shown(gone, "ControllerNotice"));
  EXPECT_EQ(label(gone, "ControllerNotice"), "Controller disconnected: virtual controller");
  EXPECT_TRUE(shown(gone, "PauseBackground")) << "the run pauses: the player's hands left it";
  EXPECT_EQ(scale(gone), 0.0);
  const json after = dump("u_after.json");
  // Compared with the earlier dump rather than a fixed angle: a stick still counted as held would
  // have kept turning the turret.
  EXPECT_EQ(after["turret_angle"], gone["turret_angle"]) << "the stick let go with the controller";
  EXPECT_FALSE(shown(dump("u_quiet.json"), "ControllerNotice")) << "the line goes after 2.5 s";
}

}  // namespace

namespace {

// Like Controls, but starts in the menu (scene 1), where the options are, and passes --offline.
// Settings made by one run() are still stored for the next one in the same test.
class Options : public ::testing::Test {
 protected:
  testing_support::TempFolder dir;
  void run(const std::string& script) {
    const auto r =
        app_test::korvan("--headless --no-draw --scene 1 --seed 7 --offline --data-dir '" +
                             (dir.path / "data").string() + "' --script '" +
                             app_test::script_file(script).string() + "'",
                         dir.path);
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
  json dump(const std::string& name) const { return app_test::read_json(dir.path / name); }
  static std::string text(const json& d, const std::string& name) {
    for (const json& l : d["labels"])
      if (l["name"] == name) return l["text"];
    return "<not shown>";
  }
};

// Follows each setting through the places it has to reach: the label on the panel, the stored
// preference, and the values the game uses once the run has started.
TEST_F(Options, SlidersAndSwitchesAreStoredShownAndReachTheSoundsAndTheStick) {
  run("options_stored.txt");
  const json pad = dump("o_dpad.json");
  EXPECT_EQ(text(pad, "DeadZoneValue"), "DEAD ZONE 30%") << "the d-pad steps it 5 % down";
  // The dead zone is stored as a fraction and shown as a percentage, unlike the volumes below,
  // which are stored as whole percentages. Fractions are compared with a tolerance because they
  // pass through floating point.
  EXPECT_NEAR(pad["preferences"][std::string(names::pref::kDeadZone)].get<double>(), 0.30, 1e-6);
  EXPECT_NEAR(pad["controls"]["dead_zone"].get<double>(), 0.30, 1e-6) << "bound at once";
  const json o = dump("o_options.json");
  EXPECT_EQ(text(o, "DeadZoneValue"), "DEAD ZONE 50%") << "a held stick repeats the step";
  EXPECT_EQ(text(o, "MasterVolumeValue"), "MASTER 80%");
  EXPECT_EQ(text(o, "MusicVolumeValue"), "MUSIC 90%");
  EXPECT_EQ(text(o, "EffectsVolumeValue"), "EFFECTS 100%") << "no higher than 100";
  EXPECT_EQ(text(o, "ScreenShakeLabel"), "SCREEN SHAKE: OFF");
  EXPECT_EQ(text(o, "FullscreenLabel"), "FULLSCREEN: ON");
  EXPECT_EQ(text(o, "MonoLabel"), "SOUND: STEREO");
  const json& stored = o["preferences"];
  EXPECT_EQ(stored[std::string(names::pref::kMasterVolume)], 80);
  EXPECT_EQ(stored[std::string(names::pref::kMusicVolume)], 90);
  EXPECT_EQ(stored[std::string(names::pref::kScreenShake)], 0);

  const json r = dump("o_run.json");
  ASSERT_EQ(r["scene"], 2);
  EXPECT_NEAR(r["controls"]["dead_zone"].get<double>(), 0.50, 1e-6) << "kept into the run";
  EXPECT_NEAR(r["audio_mix"]["master"].get<double>(), 0.8, 1e-6);
  const json& music = r["audio"]["Main Camera"];
  // The sound's own gain times the master and music volumes: 0.45 * 0.8 * 0.9 = 0.324.
  EXPECT_NEAR(music["gain"].get<double>(), 0.45 * 0.8 * 0.9, 1e-5) << music;
  const json& shot = r["audio"]["ShotSound"];
  // The effects volume is at 100%, so only the master lowers the shot: 0.35 * 0.8 = 0.28. The
  // music volume must not touch it.
  EXPECT_NEAR(shot["gain"].get<double>(), 0.35 * 0.8, 1e-5) << shot;
  // The shot stands where the muzzle points: x of (-sin a, cos a).
  const double a = r["turret_angle"].get<double>() * 3.14159265358979 / 180.0;
  // Close to straight up the expected pan is nearly 0, which a centred sound would also give. A
  // sine above 0.3 needs at least about 17.5 degrees of turn.
  EXPECT_GT(std::abs(std::sin(a)), 0.3) << "the turret turned away from straight up";
  // At a turret angle of 30 degrees, for example, the pan must be -0.5.
  EXPECT_NEAR(shot["pan"].get<double>(), -std::sin(a), 1e-3);
}

TEST_F(Options, MonoPutsEverySoundInTheMiddle) {
  run("options_mono.txt");
  EXPECT_EQ(text(dump("m_mono.json"), "MonoLabel"), "SOUND: MONO");
  const json r = dump("m_run.json");
  EXPECT_EQ(r["audio"]["ShotSound"]["pan"].get<double>(), 0.0);
  EXPECT_EQ(r["preferences"][std::string(names::pref::kMono)], 1);
  // Taken as a copy, since the dump it is read from is a temporary that is gone after this
  // statement.
  const json hit = dump("m_hit.json")["audio"]["HitSound"];
  // The sound must have played at least once, or a pan of 0 would say nothing about mono.
  ASSERT_GE(hit["plays"].get<int>(), 1) << hit;
  EXPECT_EQ(hit["pan"].get<double>(), 0.0) << "a hit from the side plays centred too";
}

}  // namespace

namespace {

// The script rebinds FIRE in the panel, first trying a key that SWAP holds, and then starts a run
// to try the old key and the new one.
TEST_F(Options, AReboundKeyWorksTheOldOneDoesNotAndAConflictIsRefused) {
  run("rebind_keys.txt");
  EXPECT_EQ(text(dump("k_keys.json"), "KeysFIRELabel"), "FIRE: Space, J");
  EXPECT_EQ(text(dump("k_waiting.json"), "KeysFIRELabel"), "FIRE: press a key");
  const json refused = dump("k_refused.json");
  EXPECT_EQ(text(refused, "KeysMessage"), "K is SWAP's key already; pick another key");
  EXPECT_EQ(text(refused, "KeysFIRELabel"), "FIRE: press a key") << "still waiting";
  const json taken = dump("k_taken.json");
  EXPECT_EQ(text(taken, "KeysFIRELabel"), "FIRE: F");
  // The refused attempt must leave the other action's key as it was.
  EXPECT_EQ(text(taken, "KeysSWAPLabel"), "SWAP: K");
  // Only the changed action is stored; actions left at their defaults do not appear in the text.
  EXPECT_EQ(taken["preferences"][std::string(names::pref::kKeys)], R"({"fire":["F"]})");

  const json space = dump("k_space.json");
  ASSERT_EQ(space["scene"], 2);
  const int before = space["audio"]["ShotSound"]["plays"];
  // The counter is at 0 after Space, so the single play in the next dump can only come from F.
  EXPECT_EQ(before, 0) << "Space fires no more";
  const json f = dump("k_f.json");
  EXPECT_EQ(f["audio"]["ShotSound"]["plays"], 1) << "F fires";
  EXPECT_EQ(text(f, "FireKeys"), "F") << "the caption names the key in force";
}

// The controller's version of the key test, with two refusals: a button another action holds, and
// a direction kept for turning. A second launch then checks that the binding lasts and can be
// reset.
TEST_F(Options, AReboundControllerButtonWorksTheOldOneDoesNotAndAConflictIsRefused) {
  run("rebind_buttons.txt");
  EXPECT_EQ(text(dump("b_buttons.json"), "ButtonsFIRELabel"), "FIRE: A");
  const json refused = dump("b_refused.json");
  EXPECT_EQ(text(refused, "ButtonsMessage"), "B is DOUBLE's button already; pick another button");
  EXPECT_EQ(text(refused, "ButtonsFIRELabel"), "FIRE: press a button") << "still waiting";
  EXPECT_EQ(text(dump("b_reserved.json"), "ButtonsMessage"),
            "Left is for turning; pick another button");
  const json taken = dump("b_taken.json");
  EXPECT_EQ(text(taken, "ButtonsFIRELabel"), "FIRE: RB");
  EXPECT_EQ(text(taken, "ButtonsDOUBLELabel"), "DOUBLE: B");
  EXPECT_EQ(taken["preferences"][std::string(names::pref::kPads)], R"({"fire":["RB"]})");
  // The bindings in force are checked besides the stored text, so a binding that is saved but not
  // applied fails here.
  EXPECT_EQ(taken["controls"]["fire"]["pad"], json::array({"RB"}));

  const json a = dump("b_a.json");
  ASSERT_EQ(a["scene"], 2);
  EXPECT_EQ(a["audio"]["ShotSound"]["plays"], 0) << "A fires no more";
  const json rb = dump("b_rb.json");
  EXPECT_EQ(rb["audio"]["ShotSound"]["plays"], 1) << "RB fires";
  EXPECT_EQ(text(rb, "FireKeys"), "RB") << "the caption names the button in force";

  // A new launch on the same data folder, so its first dump shows the binding read back from
  // storage.
  run("rebind_buttons_reset.txt");
  EXPECT_EQ(text(dump("br_before.json"), "ButtonsFIRELabel"), "FIRE: RB") << "kept across launches";
  const json reset = dump("br_reset.json");
  EXPECT_EQ(text(reset, "ButtonsFIRELabel"), "FIRE: A");
  EXPECT_EQ(reset["controls"]["fire"]["pad"], json::array({"A"}));
  // Reset removes the preference instead of storing the defaults as if they were chosen.
  EXPECT_FALSE(reset["preferences"].contains(std::string(names::pref::kPads)));
}

// The captions are read after keyboard and then controller input, and the last dump shows that the
// button named for skipping really does skip to the end panel.
TEST_F(Options, TheReviveMenusCaptionsNameTheBindingsInForce) {
  run("revive_captions.txt");
  const json keys = dump("rc_keys.json");
  ASSERT_TRUE(keys["shown"]["ReviveMenu"].get<bool>());
  EXPECT_EQ(text(keys, "ReviveKeys"), "Enter");
  EXPECT_EQ(text(keys, "SkipKeys"), "Q") << "the key given in the options, not S";
  const json pad = dump("rc_pad.json");
  EXPECT_EQ(text(pad, "ReviveKeys"), "A");
  EXPECT_EQ(text(pad, "SkipKeys"), "LB");
  const json skipped = dump("rc_skipped.json");
  EXPECT_FALSE(skipped["shown"]["Revive"].get<bool>()) << "LB skips";
  EXPECT_TRUE(skipped["shown"]["EndPanel"].get<bool>());
}

TEST_F(Options, ResetGivesTheKeysBack) {
  // Run here only to leave a rebound key in storage; its own dumps are checked in the rebinding
  // test.
  run("rebind_keys.txt");
  run("rebind_reset.txt");
  EXPECT_EQ(text(dump("r_before.json"), "KeysFIRELabel"), "FIRE: F") << "kept across launches";
  const json reset = dump("r_reset.json");
  EXPECT_EQ(text(reset, "KeysFIRELabel"), "FIRE: Space, J");
  EXPECT_FALSE(reset["preferences"].contains(std::string(names::pref::kKeys)));
}

}  // namespace
