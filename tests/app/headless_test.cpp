// The game driven from the outside, as a player or a bot would: the real
// executable in headless mode, a script, its screenshots and its state dumps.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "game/core/names.h"
#include "tests/app/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using app_test::korvan;
using app_test::korvan_cloud;
using app_test::read_json;
using app_test::RunResult;

struct Pixel {
  int r, g, b;
};

Pixel pixel(SDL_Surface* s, int x, int y) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  const Uint8* p = static_cast<const Uint8*>(rgba->pixels) + std::ptrdiff_t{y} * rgba->pitch +
                   std::ptrdiff_t{x} * 4;
  Pixel out{p[0], p[1], p[2]};
  SDL_FreeSurface(rgba);
  return out;
}

// Mean absolute difference of two same-sized images, 0..255.
double difference(SDL_Surface* a, SDL_Surface* b) {
  SDL_Surface* ra = SDL_ConvertSurfaceFormat(a, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_Surface* rb = SDL_ConvertSurfaceFormat(b, SDL_PIXELFORMAT_RGBA32, 0);
  double sum = 0;
  long n = 0;
  for (int y = 0; y < ra->h; y += 2) {
    for (int x = 0; x < ra->w; x += 2) {
      const Uint8* pa = static_cast<const Uint8*>(ra->pixels) + std::ptrdiff_t{y} * ra->pitch +
                        std::ptrdiff_t{x} * 4;
      const Uint8* pb = static_cast<const Uint8*>(rb->pixels) + std::ptrdiff_t{y} * rb->pitch +
                        std::ptrdiff_t{x} * 4;
      for (int c = 0; c < 3; ++c) sum += std::abs(pa[c] - pb[c]);
      n += 3;
    }
  }
  SDL_FreeSurface(ra);
  SDL_FreeSurface(rb);
  return sum / static_cast<double>(n);
}

class Headless : public ::testing::Test {
 protected:
  testing_support::TempFolder dir;
  fs::path script(const std::string& name) {
    return fs::path(KORVAN_TEST_SOURCE_DIR) / "app" / "scripts" / name;
  }
  std::string common() {
    return "--headless --data-dir '" + (dir.path / "data").string() + "' --seed 7";
  }
};

TEST_F(Headless, TurnFireGetHitAndReviveThroughTheRealScene) {
  const RunResult run = korvan(common() + " --scene 2 --no-draw --script '" +
                                   script("turn_fire_hit_revive.txt").string() + "'",
                               dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;

  const json turned = read_json(dir.path / "turned.json");
  EXPECT_EQ(turned["scene"], 2);
  EXPECT_GT(std::abs(turned["turret_angle"].get<double>()), 10.0)
      << "holding TurnLeft turns the turret";

  const json first = read_json(dir.path / "after_first_hit.json");
  EXPECT_TRUE(first["shown"]["GameCanvas"].get<bool>());
  EXPECT_FALSE(first["shown"]["ReviveMenu"].get<bool>()) << "the first hit opens no menu";

  const json menu = read_json(dir.path / "revive_menu.json");
  EXPECT_TRUE(menu["shown"]["ReviveMenu"].get<bool>());
  EXPECT_FALSE(menu["shown"]["GameCanvas"].get<bool>());
  EXPECT_EQ(menu["time_scale"].get<double>(), 0.0);

  const json revived = read_json(dir.path / "revived.json");
  EXPECT_FALSE(revived["shown"]["ReviveMenu"].get<bool>());
  EXPECT_EQ(revived["time_scale"].get<double>(), 1.0);
  EXPECT_TRUE(revived["shown"]["Player"].get<bool>());

  // Real pixels: the turret at the centre, the revive menu over a blurred arena.
  SDL_Surface* firing = IMG_Load((dir.path / "firing.png").c_str());
  SDL_Surface* menu_shot = IMG_Load((dir.path / "revive_menu.png").c_str());
  ASSERT_TRUE(firing && menu_shot);
  const Pixel centre = pixel(firing, firing->w / 2, firing->h / 2);
  EXPECT_GT(centre.g + centre.b, 300) << "the turret's bright core is drawn at the centre";
  EXPECT_GT(difference(firing, menu_shot), 8.0)
      << "the revive menu and the blur change the picture";
  SDL_FreeSurface(firing);
  SDL_FreeSurface(menu_shot);
}

TEST_F(Headless, BadScriptsStopWithTheLineAndExitCodeTwo) {
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"advance 0.1\njump Fire\n", "line 2"},
      {"tap NoSuchControl\n", "line 1"},
      {"key NotAKey\n", "line 1"},
      // Numbers must be finite and in range: no undefined conversions, no
      // script that runs nothing and passes.
      {"frames 1e300\n", "line 1"},
      {"frames inf\n", "line 1"},
      {"frames -1\n", "line 1"},
      {"frames 2.5\n", "line 1"},
      {"advance inf\n", "line 1"},
      {"advance nan\n", "line 1"},
      {"advance 1e9\n", "line 1"},
      {"frame 5\n", "line 1"},
      {"pad Z\n", "line 1"},
      {"pad axis 2\n", "line 1"},
      {"focus away\n", "line 1"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.path / "bad.txt";
    std::ofstream(file) << c.text;
    const RunResult run =
        korvan(common() + " --scene 2 --script '" + file.string() + "'", dir.path);
    EXPECT_EQ(run.exit_code, 2) << c.text;
    EXPECT_NE(run.output.find(c.expect), std::string::npos) << run.output;
  }
}

// A dump or a screenshot the disk could not take is a failed run (exit 1,
// one line), not an empty file and success.
TEST_F(Headless, ADumpOrScreenshotOntoAFullDiskIsExitOne) {
  for (const char* line : {"dump /dev/full", "screenshot /dev/full"}) {
    const fs::path file = dir.path / "full.txt";
    std::ofstream(file) << "advance 0.1\n" << line << "\n";
    const RunResult run =
        korvan(common() + " --scene 2 --script '" + file.string() + "'", dir.path);
    EXPECT_EQ(run.exit_code, 1) << line << "\n" << run.output;
    EXPECT_NE(run.output.find("line 2: could not write /dev/full"), std::string::npos)
        << run.output;
  }
}

// A screenshot is written to a plain file only: a link is not followed (its
// target stays as it was) and a FIFO is not waited on.
TEST_F(Headless, AScreenshotIsNeverWrittenThroughALinkOrIntoAFifo) {
  const fs::path target = dir.path / "target.txt";
  std::ofstream(target) << "mine";
  fs::create_symlink(target, dir.path / "link.png");
  ASSERT_EQ(mkfifo((dir.path / "fifo.png").c_str(), 0600), 0);
  for (const char* name : {"link.png", "fifo.png"}) {
    const fs::path file = dir.path / "shot.txt";
    std::ofstream(file) << "advance 0.1\nscreenshot " << (dir.path / name).string() << "\n";
    const RunResult run =
        korvan(common() + " --scene 2 --script '" + file.string() + "'", dir.path);
    EXPECT_EQ(run.exit_code, 1) << name << "\n" << run.output;
  }
  std::ifstream in(target);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "mine");
}

TEST_F(Headless, AScriptThatIsNotAReadableFileIsAUsageError) {
  for (const fs::path& not_a_file : {dir.path, dir.path / "missing.txt"}) {
    const RunResult run =
        korvan(common() + " --scene 2 --script '" + not_a_file.string() + "'", dir.path);
    EXPECT_EQ(run.exit_code, 2) << not_a_file;
    EXPECT_NE(run.output.find("cannot read script"), std::string::npos) << run.output;
  }
}

TEST_F(Headless, UsageErrorsAreOneLineAndExitTwoAndTheProgramsPrintTheirVersion) {
  const struct {
    const char* args;
    const char* names;
  } cases[] = {
      {"--bogus", "--bogus"},
      {"--scene 9", "--scene"},
      {"--seed minus", "--seed"},
      {"--seed -1", "--seed"},
      {"--seed 18446744073709551616", "--seed"},
      {"--frames -1 --headless", "--frames"},
      {"--width", "--width"},
      {"--fps 5", "--fps"},
      {"--fps 5000", "--fps"},
      {"--renderer vulkan", "--renderer"},
      {"--crowd --headless", "--crowd"},
      {"--dev --crowd --verify-replay none.krpl", "--crowd"},
  };
  for (const auto& c : cases) {
    const RunResult run = korvan(c.args, dir.path);
    EXPECT_EQ(run.exit_code, 2) << c.args << ": " << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_EQ(run.output.rfind("korvan: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(c.names), std::string::npos) << run.output;
  }
  const RunResult help = korvan("--help", dir.path);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("Usage: korvan [OPTIONS]"), std::string::npos) << help.output;
  EXPECT_EQ(help.output.find(KORVAN_BINARY), std::string::npos) << "no build path";

  const RunResult version = korvan("--version", dir.path);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, std::string("korvan ") + KORVAN_VERSION + "\n");
  const RunResult cloud = korvan_cloud("--version", dir.path);
  EXPECT_EQ(cloud.exit_code, 0);
  EXPECT_EQ(cloud.output, std::string("korvan-cloud ") + KORVAN_VERSION + "\n");
}

// The development crowd holds the arena full from the run's first frame,
// whatever dies, and its run is kept as a development run that a plain
// verification refuses.
TEST_F(Headless, TheDevelopmentCrowdHoldsTheArenaFullAndItsRunIsADevelopmentRun) {
  std::ofstream(dir.path / "crowd.txt") << "advance 3\ndump crowd.json\nquit\n";
  const RunResult run = korvan(common() + " --no-draw --scene 2 --dev --invulnerable --crowd " +
                                   "--script '" + (dir.path / "crowd.txt").string() + "'",
                               dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const json tags = read_json(dir.path / "crowd.json")["tags"];
  const auto count = [&](std::string_view tag) { return tags.value(std::string(tag), 0); };
  // Counted after the frame's deaths, before the next frame's top-up.
  const int enemies = count(names::tag::kEnemy) + count(names::tag::kEnemyLarge);
  const int bullets = count(names::tag::kBullet) + count(names::tag::kBulletEnemy) +
                      count(names::tag::kBulletEnemyLarge);
  EXPECT_GE(enemies, 190);
  EXPECT_LE(enemies, 210);
  EXPECT_GE(bullets, 980);

  fs::path replay;
  for (const auto& entry : fs::directory_iterator(dir.path / "data" / "replays"))
    if (entry.path().extension() == ".krpl") replay = entry.path();
  ASSERT_FALSE(replay.empty());
  const RunResult verified = korvan("--verify-replay '" + replay.string() + "'", dir.path);
  EXPECT_NE(verified.exit_code, 0) << verified.output;
  EXPECT_NE(verified.output.find("development mode"), std::string::npos) << verified.output;
}

// The script language's commands as --help lists them (from the runner's
// table) are the ones the README's table documents, no more and no fewer.
TEST_F(Headless, TheHelpListsTheScriptCommandsTheReadmeDocuments) {
  std::ifstream readme(fs::path(KORVAN_TEST_SOURCE_DIR).parent_path() / "README.md");
  std::set<std::string> documented;
  bool in_table = false;
  for (std::string line; std::getline(readme, line);) {
    if (line == "| Command | Does |") in_table = true;
    if (in_table && line.rfind('|', 0) != 0) break;  // the table ends
    if (!in_table || line.rfind("| `", 0) != 0) continue;
    // "| `tap NAME` | ..." and "| `hold NAME` / `release NAME` | ...": each
    // backticked usage of the first cell names a command.
    const std::string cell = line.substr(2, line.find(" |", 2) - 2);
    for (std::size_t at = cell.find('`'); at != std::string::npos;) {
      const std::size_t end = cell.find('`', at + 1);
      const std::string usage = cell.substr(at + 1, end - at - 1);
      documented.insert(usage.substr(0, usage.find(' ')));
      at = cell.find('`', end + 1);
    }
  }
  ASSERT_FALSE(documented.empty()) << "the README's script table was not found";

  const RunResult help = korvan("--help", dir.path);
  ASSERT_EQ(help.exit_code, 0);
  const std::size_t section = help.output.find("Script commands");
  ASSERT_NE(section, std::string::npos) << help.output;
  std::set<std::string> listed;
  std::istringstream lines(help.output.substr(section));
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    // A command's line starts two blanks in; a long usage's help goes on
    // the next line, further in.
    if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ')
      listed.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  EXPECT_EQ(listed, documented);
}

TEST_F(Headless, EveryLaunchHasASeedOfItsOwnAndSeedPlaysOneAgain) {
  const fs::path file = dir.path / "dump.txt";
  std::ofstream(file) << "dump seed.json\n";
  const std::string data = " --headless --no-draw --scene 1 --data-dir '" +
                           (dir.path / "data").string() + "' --script '" + file.string() + "'";
  const auto seed_of = [&](const std::string& flags) {
    const RunResult run = korvan(flags + data, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const auto seed = read_json(dir.path / "seed.json")["seed"].get<std::uint64_t>();
    EXPECT_EQ(read_json(dir.path / "seed.json")["backend"], "cpu") << "headless draws on the CPU";
    EXPECT_NE(run.output.find("Seed: " + std::to_string(seed)), std::string::npos)
        << "the log names the seed: " << run.output;
    EXPECT_EQ(run.output.find("Cloud database"), std::string::npos)
        << "no line for the embedded default: " << run.output;
    return seed;
  };
  EXPECT_EQ(seed_of("--seed 7"), 7u);
  EXPECT_EQ(seed_of("--seed 18446744073709551615"), 18446744073709551615u);
  EXPECT_NE(seed_of(""), seed_of("")) << "two launches, two runs";

  const RunResult custom = korvan("--database-url sqlite:other.db" + data, dir.path);
  EXPECT_NE(custom.output.find("Cloud database: sqlite:other.db"), std::string::npos)
      << custom.output;
}

TEST_F(Headless, F3ShowsTheFrameOverlayAndTheDumpNamesTheBackend) {
  const fs::path file = dir.path / "overlay.txt";
  std::ofstream(file) << "frames 2\ndump off.json\nkey F3\nframes 1\ndump on.json\n"
                      << "screenshot on.png\nkey F3\nframes 1\ndump off2.json\n";
  const std::string run_in_scene = " --scene 2 --no-draw --script '" + file.string() + "'";
  RunResult run = korvan(common() + run_in_scene, dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const json off = read_json(dir.path / "off.json"), on = read_json(dir.path / "on.json");
  EXPECT_EQ(off["backend"], "cpu");
  EXPECT_FALSE(off["frame_overlay"]["shown"].get<bool>());
  EXPECT_TRUE(on["frame_overlay"]["shown"].get<bool>());
  EXPECT_FALSE(read_json(dir.path / "off2.json")["frame_overlay"]["shown"].get<bool>());
  const json lines = on["frame_overlay"]["lines"];
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].get<std::string>().rfind("frame 16.7 ms \u00B7 60 fps \u00B7 work ", 0), 0u)
      << lines;
  EXPECT_EQ(lines[2], "cpu \u00B7 headless");
  EXPECT_TRUE(fs::exists(dir.path / "on.png"));

  // --show-fps, or "show_fps" in korvan.json, shows it from the start.
  run = korvan(common() + " --show-fps" + run_in_scene, dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(read_json(dir.path / "off.json")["frame_overlay"]["shown"].get<bool>());
  std::ofstream(dir.path / "korvan.json") << R"({"show_fps": true})";
  run = korvan(common() + " --config '" + (dir.path / "korvan.json").string() + "'" + run_in_scene,
               dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(read_json(dir.path / "off.json")["frame_overlay"]["shown"].get<bool>());
}

TEST_F(Headless, ListsTheControlsOfAScene) {
  const RunResult run = korvan(common() + " --list-controls --scene 2", dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* name : {"Fire", "Swap", "TurnLeft", "TurnRight", "Pause", "Revive", "Skip",
                           "Restart", "NameField"}) {
    EXPECT_NE(run.output.find(name), std::string::npos) << name;
  }
}

TEST_F(Headless, TheSplashLeadsToTheMenuAndPlayStartsARun) {
  const fs::path file = dir.path / "play.txt";
  std::ofstream(file) << "advance 4\ndump menu.json\ntap Play\nadvance 2\ndump game.json\n";
  const RunResult run = korvan(common() + " --script '" + file.string() + "'", dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(read_json(dir.path / "menu.json")["scene"], 1);
  const json game = read_json(dir.path / "game.json");
  EXPECT_EQ(game["scene"], 2);
  EXPECT_EQ(game["time_scale"].get<double>(), 1.0);
}

TEST_F(Headless, AWholeRunEndsWithTheScoreInTheTableTheLeaderboardAndTheCloudDatabase) {
  const std::string env = "KORVAN_USER_NAME=Tester ";
  const RunResult run = korvan(common() + " --scene 2 --no-draw --script '" +
                                   script("whole_run_to_saved_score.txt").string() + "'",
                               dir.path, env);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const json end = read_json(dir.path / "end_of_run.json");
  ASSERT_TRUE(end["shown"]["ReviveMenu"].get<bool>()) << run.output;
  const std::string score = end["score_text"];
  const json menu = read_json(dir.path / "menu.json");
  EXPECT_EQ(menu["scene"], 1);
  // The menu confirms the save: its rank, and a new best for the first score.
  std::map<std::string, std::string> labels;
  for (const auto& l : menu["labels"]) labels[l["name"]] = l["text"];
  EXPECT_EQ(labels["SaveConfirmationTitle"], "NEW BEST!");
  EXPECT_EQ(labels["SaveConfirmationRank"], "Saved: 1ST in the highscores");
  EXPECT_EQ(labels["SaveConfirmationDetail"], score + " s  \u00B7  Ann");
  EXPECT_TRUE(menu["shown"]["SaveConfirmation"].get<bool>());

  // The highscore table holds the entry (the screen shows it).
  const json shown = read_json(dir.path / "highscores.json");
  const std::string table = shown["preferences"][std::string(names::pref::kHighscoreTable)];
  EXPECT_NE(table.find("\"name\":\"Ann\""), std::string::npos) << table;
  EXPECT_TRUE(shown["shown"]["HighScore"].get<bool>());

  // The games service's leaderboard, as `korvan --games-service` prints it.
  const RunResult board =
      korvan("--games-service --data-dir '" + (dir.path / "data").string() + "'", dir.path, env);
  ASSERT_EQ(board.exit_code, 0) << board.output;
  EXPECT_NE(board.output.find("1. Tester  " + score + " s"), std::string::npos)
      << board.output << score;

  // The cloud database's score record, as the operator tool reads it.
  const RunResult record =
      korvan_cloud("--data-dir '" + (dir.path / "data").string() + "' get Tester/Ann", dir.path);
  ASSERT_EQ(record.exit_code, 0) << record.output;
  EXPECT_NE(record.output.find(score), std::string::npos) << record.output;
}

TEST_F(Headless, APlayerKillsEnemiesAndSpendsASlowMotion) {
  const RunResult run = korvan(common() + " --scene 2 --no-draw --script '" +
                                   script("kills_and_slow_motion.txt").string() + "'",
                               dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_GE(read_json(dir.path / "first_kill.json")["kills"].get<int>(), 1);
  const json arena = read_json(dir.path / "arena.json");
  EXPECT_EQ(arena["power_up_counters"]["SlowMotionCount"], "0");
  EXPECT_FLOAT_EQ(arena["time_scale"].get<float>(), 0.4f);
  EXPECT_GE(arena["tags"][std::string(names::tag::kEnemy)].get<int>(), 1);

  SDL_Surface* ripple = IMG_Load((dir.path / "ripple.png").c_str());
  SDL_Surface* later = IMG_Load((dir.path / "arena.png").c_str());
  ASSERT_TRUE(ripple && later);
  EXPECT_GT(difference(ripple, later), 1.0);
  SDL_FreeSurface(ripple);
  SDL_FreeSurface(later);
}

TEST_F(Headless, TheGamesServiceScreensOpenAndCloseOverTheMenu) {
  const fs::path file = dir.path / "screens.txt";
  std::ofstream(file) << "tap Achievements\nframes 2\ndump open.json\nscreenshot achievements.png\n"
                         "key Escape\nframes 2\ndump closed.json\n"
                         "tap Leaderboard\nframes 2\ndump board.json\ntap GamesScreenBack\nframes "
                         "2\ndump back.json\n";
  const RunResult run = korvan(common() + " --scene 1 --script '" + file.string() + "'", dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(read_json(dir.path / "open.json")["shown"]["GamesScreenTitle"].get<bool>());
  EXPECT_FALSE(read_json(dir.path / "closed.json")["shown"].contains("GamesScreenTitle"));
  EXPECT_TRUE(read_json(dir.path / "board.json")["shown"]["GamesScreenTitle"].get<bool>());
  EXPECT_FALSE(read_json(dir.path / "back.json")["shown"].contains("GamesScreenTitle"));
}

// The achievements list scrolls from a script as a player scrolls it: the
// wheel by notches, a drag by hand (the list follows the pointer), both
// held between its ends.
TEST_F(Headless, TheAchievementsListScrollsByWheelAndDrag) {
  const fs::path file = dir.path / "scroll.txt";
  std::ofstream(file) << "tap Achievements\nframes 2\ndump top.json\n"
                         "wheel -1\ndump wheel.json\n"
                         "drag 270 650 270 550 0.2\ndump drag.json\n"
                         "drag 20 650 20 150\ndump outside.json\n"
                         "wheel -100\ndump bottom.json\n"
                         "wheel 100\ndump back.json\n";
  const RunResult run = korvan(common() + " --scene 1 --script '" + file.string() + "'", dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const json top = read_json(dir.path / "top.json")["games_screen"];
  EXPECT_EQ(top["screen"], "achievements");
  EXPECT_EQ(top["scroll"].get<float>(), 0.0f);
  const float max = top["max_scroll"].get<float>();
  ASSERT_GT(max, 400.0f) << "the whole list fits: nothing to scroll";
  // One notch is one row (124 units); the 540x960 frame is half the canvas,
  // so 100 pixels dragged up are 200 units.
  const std::pair<const char*, float> expected[] = {
      {"wheel.json", 124.0f}, {"drag.json", 324.0f}, {"outside.json", 324.0f},
      {"bottom.json", max},   {"back.json", 0.0f},
  };
  for (const auto& [dump, scroll] : expected)
    EXPECT_NEAR(read_json(dir.path / dump)["games_screen"]["scroll"].get<float>(), scroll, 0.5f)
        << dump;

  // A script that gets the commands wrong stops at the line, exit code 2.
  for (const char* bad : {"wheel\n", "wheel 1e9\n", "wheel nan\n", "drag 1 2 3\n",
                          "drag 1 2 3 4 11\n", "drag -1 2 3 4\n"}) {
    std::ofstream(file) << "frames 1\n" << bad;
    const RunResult wrong =
        korvan(common() + " --scene 1 --script '" + file.string() + "'", dir.path);
    EXPECT_EQ(wrong.exit_code, 2) << bad;
    EXPECT_NE(wrong.output.find("line 2: "), std::string::npos) << wrong.output;
  }
}

}  // namespace

TEST_F(Headless, UnlocksShowAsQueuedToastsAndAPowerUpShowsItsTimeLeft) {
  const RunResult run = korvan(common() + " --scene 2 --no-draw --script '" +
                                   script("toast_and_power_up_time.txt").string() + "'",
                               dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  struct Step {
    const char* dump;
    const char* toast;
    int queued;
    const char* slow;  // the slow-motion control's caption
    const char* double_shoot;
  };
  const Step steps[] = {
      {"opportunist.json", "Opportunist", 0, "20.0", "x2"},
      {"counting.json", "Opportunist", 0, "19.0", "9.0"},
      {"queued.json", "Opportunist", 1, "18.9", "8.9"},  // Bug Fixer waits behind it
      {"next.json", "Bug Fixer", 0, "15.8", "5.9"},
      {"none.json", "", 0, "12.3", "2.4"},
      {"ended.json", "", 0, "SLOW", "x2"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dump);
    const json j = read_json(dir.path / s.dump);
    EXPECT_EQ(j["toast"]["text"], s.toast);
    EXPECT_EQ(j["toast"]["queued"].get<int>(), s.queued);
    EXPECT_EQ(j["power_up_time"]["SlowMotionIcon"], s.slow);
    EXPECT_EQ(j["power_up_time"]["DoubleShootIcon"], s.double_shoot);
  }

  // A toast that is up when the run is left carries on over the menu.
  testing_support::TempFolder other;
  const fs::path menu = other.path / "menu.txt";
  std::ofstream(menu) << "advance 0.5\ntap SlowMotion\ntap Pause\ntap PauseExit\nadvance 1\n"
                         "dump menu.json\n";
  const RunResult in_menu = korvan("--headless --data-dir '" + (other.path / "data").string() +
                                       "' --scene 2 --no-draw --script '" + menu.string() + "'",
                                   other.path);
  ASSERT_EQ(in_menu.exit_code, 0) << in_menu.output;
  const json m = read_json(other.path / "menu.json");
  EXPECT_EQ(m["scene"].get<int>(), 1);
  EXPECT_EQ(m["toast"]["text"], "Opportunist");
  EXPECT_TRUE(m["shown"]["AchievementToast"].get<bool>());
}
