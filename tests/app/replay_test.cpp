// Replays from outside: runs recorded by the real executable, verified,
// edited, cut and killed, and the golden replay that fails when the
// simulation changes (re-record it with scripts/record-golden-replay.sh).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/input/keys.h"
#include "engine/replay/replay_format.h"
#include "tests/app/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace rp = engine::replay;

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class Replays : public ::testing::Test {
 protected:
  testing_support::TempFolder dir;
  std::string output;  // of the last recording run

  fs::path data() const { return dir.path / "data"; }

  // Plays a script in the game scene; returns the one replay it left.
  fs::path record(const fs::path& script, const std::string& flags = "") {
    const auto run =
        app_test::korvan("--headless --no-draw --scene 2 --seed 11 " + flags + " --data-dir '" +
                             data().string() + "' --script '" + script.string() + "'",
                         dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    output = run.output;
    return only_replay();
  }
  fs::path only_replay() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(data() / "replays"))
      if (e.path().extension() == ".krpl") found.push_back(e.path());
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? fs::path() : found.front();
  }
  app_test::RunResult verify(const fs::path& file, const std::string& flags = "") {
    return app_test::korvan("--verify-replay '" + file.string() + "' " + flags, dir.path);
  }
  // The file with `edit` applied to what it holds.
  fs::path edited(const fs::path& file, const std::string& name,
                  const std::function<void(rp::Replay&)>& edit) {
    rp::ReadResult read = rp::read_replay(read_bytes(file));
    EXPECT_TRUE(read.replay) << read.error;
    edit(*read.replay);
    fs::path out = dir.path / name;
    write_bytes(out, rp::write_replay(*read.replay));
    return out;
  }
};

TEST_F(Replays, ARecordedRunVerifiesAndOneEditedInputOrTheClaimedScoreIsRejected) {
  // The run, then its row in the highscore table tapped.
  std::ifstream run(app_test::script_file("replay_every_input.txt"));
  std::ofstream(dir.path / "run.txt")
      << run.rdbuf() << "tap Highscores\nadvance 0.2\ntap highscoreEntry\n";
  const fs::path file = record(dir.path / "run.txt");
  const std::string score = app_test::read_json(dir.path / "replay_end.json")["preferences"].value(
      "highscoreTable", std::string());
  const auto ok = verify(file);
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_NE(ok.output.find("verified: score "), std::string::npos) << ok.output;

  // The saved score and the replay's digest go together in the index.
  std::ifstream index(data() / "replays" / "index.tsv");
  std::string line;
  std::getline(index, line);
  const std::string claimed = line.substr(0, line.find('\t'));
  EXPECT_NE(score.find("\"score\":" + claimed), std::string::npos) << score << " / " << line;
  EXPECT_NE(line.find("\t Replay Ann\t" + file.filename().string() + "\t" +
                      rp::sha256_hex(read_bytes(file))),
            std::string::npos)
      << line;
  EXPECT_NE(ok.output.find("score " + claimed), std::string::npos) << ok.output;
  EXPECT_NE(output.find("Replay of " + claimed + " by  Replay Ann: " + file.string()),
            std::string::npos)
      << output;

  // The turn to the left held for the first 0.6 s, made a turn to the right.
  const fs::path turned = edited(file, "turned.krpl", [](rp::Replay& r) {
    for (auto& e : r.events)
      if (e.type == rp::Event::Type::Key && e.a == static_cast<int>(engine::Key::Left)) {
        e.a = static_cast<int>(engine::Key::Right);
        break;
      }
  });
  const fs::path claimed_more =
      edited(file, "claimed.krpl", [](rp::Replay& r) { r.ending->score = "40.01"; });
  // One frame of the run a tick longer: real time is an input too.
  const fs::path slower =
      edited(file, "slower.krpl", [](rp::Replay& r) { r.frames[30].delta_ticks += 600; });
  for (const fs::path& f : {turned, claimed_more, slower}) {
    const auto bad = verify(f);
    EXPECT_EQ(bad.exit_code, 1) << f << "\n" << bad.output;
    EXPECT_NE(bad.output.find("mismatch: claims "), std::string::npos) << bad.output;
  }
}

// Several minutes, with every kind of input again and again: the digest of
// every second and the final score agree.
TEST_F(Replays, ALongRunWithEveryKindOfInputVerifiesEverySecond) {
  std::string script;
  for (int i = 0; i < 12; ++i)
    script +=
        "keydown Left\nadvance 1\nkeyup Left\nkey Space\nhold TurnRight\nadvance 0.7\n"
        "release TurnRight\ntap Fire\npad axis 1\nadvance 0.5\npad axis 0\npad A\n"
        "pad Y\nkey U\nadvance 2\nkey L\nframe 0.25\nfocus lost\nadvance 0.4\n"
        "focus gained\nkey Escape\nadvance 0.3\nkey Escape\nkey K\nadvance 9\n";
  script += "dump long_end.json\n";
  std::ofstream(dir.path / "long.txt") << script;
  const fs::path file = record(dir.path / "long.txt", "--dev --invulnerable");
  const std::string score = app_test::read_json(dir.path / "long_end.json")["score_text"];
  const auto ok = verify(file, "--any-setup");
  ASSERT_EQ(ok.exit_code, 0) << ok.output;
  // Quit at the end of the script: the claimed score is the one shown then.
  EXPECT_NE(ok.output.find("verified: score " + score + " ("), std::string::npos) << ok.output;
  const rp::ReadResult read = rp::read_replay(read_bytes(file));
  ASSERT_TRUE(read.replay);
  EXPECT_GT(read.replay->frames.size(), 150u * 60);
  EXPECT_NE(ok.output.find(std::to_string(read.replay->frames.size() / 60) + " digests"),
            std::string::npos)
      << ok.output;
  // A few kilobytes for minutes of play.
  EXPECT_LT(fs::file_size(file), 8000u);
}

TEST_F(Replays, AnotherBuildsFileIsSaidToBeOneAndABrokenFileIsOneLineAndExitTwo) {
  const fs::path file = record(app_test::script_file("replay_every_input.txt"));
  const fs::path other =
      edited(file, "other.krpl", [](rp::Replay& r) { r.header.build = "korvan 0.0.1 elsewhere"; });
  const auto elsewhere = verify(other);
  EXPECT_EQ(elsewhere.exit_code, 4) << elsewhere.output;
  EXPECT_NE(elsewhere.output.find("recorded by korvan 0.0.1 elsewhere"), std::string::npos)
      << elsewhere.output;
  EXPECT_EQ(verify(other, "--any-build").exit_code, 0);

  const auto bytes = read_bytes(file);
  write_bytes(dir.path / "garbage.krpl", {'n', 'o', 't', ' ', 'a', ' ', 'r', 'u', 'n'});
  write_bytes(dir.path / "headless.krpl", {bytes.begin(), bytes.begin() + 12});
  for (const char* name : {"garbage.krpl", "headless.krpl", "missing.krpl"}) {
    const auto bad = verify(dir.path / name);
    EXPECT_EQ(bad.exit_code, 2) << name << "\n" << bad.output;
    EXPECT_EQ(std::count(bad.output.begin(), bad.output.end(), '\n'), 1) << bad.output;
  }
  // Cut in the middle: the run plays to the cut, with nothing claimed.
  write_bytes(dir.path / "cut.krpl", {bytes.begin(), bytes.begin() + bytes.size() / 2});
  const auto cut = verify(dir.path / "cut.krpl");
  EXPECT_EQ(cut.exit_code, 0) << cut.output;
  EXPECT_NE(cut.output.find("unfinished run"), std::string::npos) << cut.output;
}

// A run counts only as a player plays it: each edit below is what a cheat
// (or a hand-edited file) would make of an honest replay, and each is
// refused with its reason before a frame is played.
TEST_F(Replays, OnlyARunPlayedByAPlayersRulesVerifiesAndEveryOtherIsRefusedWithItsReason) {
  const fs::path file = record(app_test::script_file("replay_every_input.txt"));
  const auto honest = verify(file);
  ASSERT_EQ(honest.exit_code, 0) << honest.output;
  const auto setup = [](const std::function<void(nlohmann::json&)>& edit) {
    return [edit](rp::Replay& r) {
      auto j = nlohmann::json::parse(r.header.setup);
      edit(j);
      r.header.setup = j.dump();
    };
  };
  const auto stored = [&](const char* kind, const char* key, const nlohmann::json& value) {
    return setup([=](nlohmann::json& j) {
      auto prefs = nlohmann::json::parse(j["prefs"].get<std::string>());
      prefs[kind][key] = value;
      j["prefs"] = prefs.dump();
    });
  };
  // An ending that claims n frames of `ticks` each, with `score`.
  const auto claims = [](std::size_t n, std::uint32_t ticks, const char* score) {
    return [=](rp::Replay& r) {
      r.frames.assign(n, rp::Frame{ticks, 0, 0, std::nullopt});
      r.events.clear();
      r.ending->frames = static_cast<std::uint32_t>(n);
      r.ending->score = score;
    };
  };
  struct Case {
    const char* name;
    std::function<void(rp::Replay&)> edit;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"dev", setup([](nlohmann::json& j) { j["dev"] = true; }), "development mode"},
      {"invulnerable", setup([](nlohmann::json& j) { j["invulnerable"] = true; }), "invulnerable"},
      {"slomo-max", stored("text", "slomo", "2147483647"), "stored slomo"},
      {"slomo-padded", stored("text", "doubleshoot", "016"), "stored doubleshoot"},
      {"slomo-negative", stored("text", "slomo", "-3"), "stored slomo"},
      {"slomo-as-int", stored("int", "slomo", 5), "wrong kind"},
      {"playtime-negative", stored("float", "savetime", -100.0), "stored savetime"},
      {"dead-zone-stored", stored("float", "deadzone", 5.0), "stored deadzone"},
      {"dead-zone-none", setup([](nlohmann::json& j) { j["dead_zone"] = 0.0; }), "dead zone"},
      // A NaN written out: JSON has no such number, so it reads as null.
      {"dead-zone-nan", setup([](nlohmann::json& j) { j["dead_zone"] = nullptr; }), "dead zone"},
      {"dead-zone-text", setup([](nlohmann::json& j) { j["dead_zone"] = "0.5"; }), "dead zone"},
      {"pad-unknown", setup([](nlohmann::json& j) {
         j["pads"] = {{"fire", {"Z"}}};
       }),
       "not a controller button"},
      {"fast-start", [](rp::Replay& r) { r.header.clock.time_scale = 2.0f; }, "time scale"},
      {"more-frames", [](rp::Replay& r) { r.ending->frames += 600; }, "frames and the file holds"},
      {"negative-kills", [](rp::Replay& r) { r.ending->kills = -1; }, "negative kill"},
      {"score-beyond-time", [](rp::Replay& r) { r.ending->score = "5000"; }, "s of frames"},
      // Over eight hours of frames for a 10 s run, and frames of no length.
      {"day-long", claims(30'000, 60'000, "10"), "more than a 10 s run takes"},
      {"no-length", claims(50'000, 0, "0"), "more than a display shows"},
  };
  for (const Case& c : cases) {
    const auto refused = verify(edited(file, std::string(c.name) + ".krpl", c.edit));
    EXPECT_EQ(refused.exit_code, 1) << c.name << "\n" << refused.output;
    EXPECT_EQ(refused.output.rfind("refusal ", 0), 0u) << c.name << "\n" << refused.output;
    EXPECT_NE(refused.output.find("\nrefused: "), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find(c.reason), std::string::npos) << c.name << "\n" << refused.output;
  }
  // A developer may still check the arithmetic of a development run.
  const auto dev = edited(file, "dev-any.krpl", cases[0].edit);
  EXPECT_EQ(verify(dev, "--any-setup").exit_code, 0);

  // The run's fingerprint names the run, not the file: a copy with another
  // header keeps it, another run has its own.
  const auto fingerprint = [](const std::string& out) {
    const auto at = out.find("run ");
    return at == std::string::npos ? std::string() : out.substr(at + 4, 64);
  };
  const auto copy = verify(edited(file, "copy.krpl", [](rp::Replay& r) {
    r.header.setup += " ";
    r.ending->name = "Bob";
  }));
  EXPECT_EQ(copy.exit_code, 0) << copy.output;
  EXPECT_EQ(fingerprint(copy.output), fingerprint(honest.output)) << honest.output;
  EXPECT_EQ(fingerprint(honest.output).size(), 64u) << honest.output;
  const auto other =
      verify(edited(file, "other-seed.krpl", [](rp::Replay& r) { ++r.header.seed; }));
  EXPECT_NE(fingerprint(other.output), fingerprint(honest.output)) << other.output;
}

// A run under the options' own controls (a 60 % dead zone, FIRE on the
// right shoulder) plays back only under them: its setup carries both.
TEST_F(Replays, ARunWithTheOptionsOwnDeadZoneAndButtonsVerifies) {
  const auto run = app_test::korvan(
      "--headless --no-draw --scene 1 --seed 11 --offline --data-dir '" + data().string() +
          "' --script '" + app_test::script_file("replay_controls.txt").string() + "'",
      dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto dumped = [&](const char* name) { return app_test::read_json(dir.path / name); };
  EXPECT_EQ(dumped("c_inside.json")["turret_angle"], dumped("c_start.json")["turret_angle"])
      << "the stick inside the dead zone turns nothing";
  EXPECT_NE(dumped("c_past.json")["turret_angle"], dumped("c_start.json")["turret_angle"]);
  EXPECT_EQ(dumped("c_fired.json")["audio"]["ShotSound"]["plays"], 2) << "RB twice, A not";

  const fs::path file = only_replay();
  const auto setup = nlohmann::json::parse(rp::read_replay(read_bytes(file)).replay->header.setup);
  EXPECT_NEAR(setup["dead_zone"].get<double>(), 0.6, 1e-6) << setup;
  EXPECT_EQ(setup["pads"]["fire"], nlohmann::json::array({"RB"})) << setup;
  const auto ok = verify(file);
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_NE(ok.output.find("verified: score "), std::string::npos) << ok.output;
  // Played under the built-in controls the same input is another run.
  const struct {
    const char* name;
    std::function<void(nlohmann::json&)> edit;
  } others[] = {
      {"zone.krpl", [](nlohmann::json& j) { j["dead_zone"] = 0.35; }},
      {"buttons.krpl", [](nlohmann::json& j) { j.erase("pads"); }},
  };
  for (const auto& o : others) {
    const auto other = verify(edited(file, o.name, [&o](rp::Replay& r) {
      auto j = nlohmann::json::parse(r.header.setup);
      o.edit(j);
      r.header.setup = j.dump();
    }));
    EXPECT_EQ(other.exit_code, 1) << o.name << "\n" << other.output;
    EXPECT_NE(other.output.find("mismatch"), std::string::npos) << o.name << "\n" << other.output;
  }
}

// A header whose clock no game can be at is refused as it is read, by the
// check and the viewer alike: none of them may spin the fixed steps.
TEST_F(Replays, ACraftedClockIsRefusedAsTheFileIsRead) {
  const fs::path file = record(app_test::script_file("replay_every_input.txt"));
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<const char*, std::function<void(engine::ClockState&)>>> cases = {
      {"game-inf", [inf](engine::ClockState& c) { c.game_time = inf; }},
      {"game-huge", [](engine::ClockState& c) { c.game_time = c.fixed_time = 1e300; }},
      {"fixed-negative", [](engine::ClockState& c) { c.fixed_time = -1e12; }},
      {"fixed-behind", [](engine::ClockState& c) { c.game_time = c.fixed_time + 3600; }},
      {"real-nan", [](engine::ClockState& c) { c.real_time = std::nan(""); }},
      {"scale-inf",
       [](engine::ClockState& c) { c.time_scale = std::numeric_limits<float>::infinity(); }},
  };
  std::ofstream(dir.path / "look.txt") << "dump look.json\n";
  for (const auto& c : cases) {
    const char* name = c.first;
    const auto& edit = c.second;
    const fs::path bad =
        edited(file, std::string(name) + ".krpl", [&edit](rp::Replay& r) { edit(r.header.clock); });
    const auto checked = verify(bad);
    EXPECT_EQ(checked.exit_code, 2) << name << "\n" << checked.output;
    EXPECT_NE(checked.output.find("header is impossible"), std::string::npos) << checked.output;
    const auto viewed =
        app_test::korvan("--headless --replay '" + bad.string() + "' --script look.txt", dir.path);
    EXPECT_EQ(viewed.exit_code, 2) << name << "\n" << viewed.output;
  }
}

// A check killed at its time limit leaves its folder (no destructor runs
// on SIGKILL): the next check removes the folders of processes that are gone,
// and never one of a process still running.
TEST_F(Replays, AKilledChecksFolderIsRemovedByTheNextCheck) {
  const fs::path base =
      fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path file = record(app_test::script_file("replay_every_input.txt"));
  // A process that has ended, and one that runs.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  int status = 0;
  ASSERT_EQ(waitpid(gone, &status, 0), gone);
  const fs::path left = base / ("korvan-replay-" + std::to_string(gone) + "-test01");
  const fs::path alive = base / ("korvan-replay-" + std::to_string(getpid()) + "-test02");
  fs::create_directories(left / "replays");
  fs::create_directories(alive);
  const auto checked = verify(file);
  EXPECT_EQ(checked.exit_code, 0) << checked.output;
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(alive));
  fs::remove_all(alive);
}

TEST_F(Replays, AKilledRunLeavesAReplayThatPlaysToTheKill) {
  // Paced to the wall clock, so the kill lands mid-run; the turret is never
  // shot down, so the level's time runs with the frames.
  std::ofstream(dir.path / "slow.txt") << "advance 2\nkey Space\nwait 60\n";
  const std::string cmd =
      "cd '" + dir.path.string() +
      "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" KORVAN_BINARY
      "' --headless --no-draw --scene 2 --seed 11 --dev --invulnerable --data-dir '" +
      data().string() +
      "' --script slow.txt > run.log 2>&1 & pid=$!; sleep 6; kill -KILL $pid; "
      "wait $pid; exit 0";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const fs::path file = only_replay();
  const auto played = verify(file, "--any-setup");
  EXPECT_EQ(played.exit_code, 0) << played.output;
  EXPECT_NE(played.output.find("unfinished run (no score claimed): plays to frame "),
            std::string::npos)
      << played.output;
  const rp::ReadResult read = rp::read_replay(read_bytes(file));
  ASSERT_TRUE(read.replay);
  EXPECT_FALSE(read.replay->ending);
  EXPECT_GE(read.replay->frames.size(), 120u) << "at least two seconds were written";

  // Played headless, the run stands where the recording stops.
  std::ofstream(dir.path / "look.txt") << "dump at_kill.json\n";
  const auto look =
      app_test::korvan("--headless --replay '" + file.string() + "' --script look.txt", dir.path);
  ASSERT_EQ(look.exit_code, 0) << look.output;
  const auto at_kill = app_test::read_json(dir.path / "at_kill.json");
  EXPECT_EQ(at_kill["scene"], 2);
  EXPECT_NEAR(at_kill["level_time"].get<double>(),
              static_cast<double>(read.replay->frames.size()) / 60.0, 0.5);
}

TEST(GoldenReplay, StillPlaysToItsScore) {
  testing_support::TempFolder dir;
  const fs::path golden = fs::path(KORVAN_TEST_SOURCE_DIR) / "app" / "replays" / "golden.krpl";
  const auto run =
      app_test::korvan("--verify-replay '" + golden.string() + "' --any-build", dir.path);
  EXPECT_EQ(run.exit_code, 0)
      << run.output
      << "\nThe simulation no longer plays the golden replay as it was recorded. If the change "
         "is meant, re-record it: scripts/record-golden-replay.sh (and say so in the commit).";
  EXPECT_NE(run.output.find("verified: score "), std::string::npos) << run.output;
}

}  // namespace
