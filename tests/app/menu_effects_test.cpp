// The effects of the splash and the menu as a player sees them, driven
// through the real executable in headless mode: the start-up hand-over of
// the backgrounds, the colour cycling of the splash's title and rays, and
// the webs behind both scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/math.h"
#include "tests/app/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class MenuEffects : public ::testing::Test {
 protected:
  testing_support::TempFolder dir;
  std::string output;

  void run_text(const std::string& text, int scene) {
    const fs::path file = dir.path / "script.txt";
    std::ofstream(file) << text;
    const auto run = app_test::korvan(
        "--headless --no-draw --seed 7 --offline --scene " + std::to_string(scene) +
            " --data-dir '" + (dir.path / "data").string() + "' --script '" + file.string() + "'",
        dir.path);
    output = run.output;
    ASSERT_EQ(run.exit_code, 0) << output;
  }
  json dump(const std::string& name) const { return app_test::read_json(dir.path / name); }

  static json label(const json& d, const char* name) {
    for (const auto& l : d["labels"])
      if (l["name"] == name) return l;
    return json();
  }
  static void expect_colour(const json& got, engine::Color want, const std::string& what) {
    ASSERT_TRUE(got.is_array()) << what;
    const float c[] = {want.r, want.g, want.b, want.a};
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(got[k].get<float>(), c[k], 1e-4f) << what << " [" << k << "]";
  }
  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(MenuEffects, SplashBackgroundsHandOverAtStartUpAndTheTitleRunsRoundTheWheel) {
  run_text(
      "frames 1\ndump f1.json\nframes 1\ndump f2.json\nframes 5\ndump f7.json\n"
      "advance 1\ndump s1.json\nadvance 1\ndump s2.json\nadvance 1\ndump s3.json\n",
      0);
  // Before any physics step: the second background is red, the calm one waits.
  const json f1 = dump("f1.json");
  EXPECT_TRUE(f1["shown"]["Background2"].get<bool>());
  EXPECT_FALSE(f1["shown"]["bg1"].get<bool>());
  expect_colour(f1["sprites"]["Background2"]["colour"], engine::hsv_to_rgb(0.0f, 0.87f, 1.0f),
                "Background2 when made");
  // The first step (t = 0.02 s, past 1/60 s) hands over; the first
  // background still runs round the wheel until t reaches 7/60 s.
  const json f2 = dump("f2.json");
  EXPECT_FALSE(f2["shown"]["Background2"].get<bool>());
  EXPECT_TRUE(f2["shown"]["bg1"].get<bool>());
  EXPECT_TRUE(f2["shown"]["Background"].get<bool>());
  expect_colour(f2["sprites"]["Background"]["colour"], engine::hsv_to_rgb(0.2f, 0.8f, 1.0f),
                "Background at t = 0.02 s");
  EXPECT_TRUE(dump("f7.json")["shown"]["Background"].get<bool>()) << "t = 0.1 s";
  EXPECT_EQ(count(output, "bg1active"), 1u) << output;

  // The rays' material and the title follow HSV(h × t × speed, s, v) of the
  // last step's time; t is the whole steps of 0.02 s in the game time.
  engine::Color previous{};
  for (const char* file : {"s1.json", "s2.json", "s3.json"}) {
    const json d = dump(file);
    EXPECT_FALSE(d["shown"]["Background"].get<bool>()) << file;
    const double game_time = d["level_time"].get<double>();
    const float step_time = static_cast<float>(std::floor(game_time / 0.02 + 1e-6) * 0.02);
    const engine::Color want = engine::hsv_to_rgb(0.028f * step_time * 10.0f, 0.5f, 1.0f);
    expect_colour(d["sprites"]["Rays"]["material"], want, std::string("rays ") + file);
    expect_colour(label(d, "Title")["colour"], want, std::string("title ") + file);
    EXPECT_FALSE(engine::colors_equal(want, previous)) << file;
    previous = want;

    const json& web = d["plexus"]["Web"];
    EXPECT_GT(web["particles"].get<int>(), 10) << file;
    EXPECT_GT(web["lines"].get<int>(), 0) << file;
    EXPECT_LE(web["lines"].get<int>(), 301) << file;
    EXPECT_GE(web["pool"].get<int>(), web["lines"].get<int>()) << file;
  }
}

TEST_F(MenuEffects, MenuWebDriftsOnRealTimeWhileItsHueStandsStill) {
  run_text("frames 2\ndump m0.json\nadvance 3\ndump m3.json\n", 1);
  const json a = dump("m0.json"), b = dump("m3.json");
  EXPECT_EQ(b["time_scale"].get<float>(), 0.0f);
  for (const json* d : {&a, &b}) {
    const json& web = (*d)["plexus"]["Web"];
    EXPECT_GT(web["particles"].get<int>(), 10);
    EXPECT_GT(web["lines"].get<int>(), 0);
  }
  // The particles move on real time although the game time stands still...
  EXPECT_NE(a["plexus"]["Web"]["first_particle"], b["plexus"]["Web"]["first_particle"]);
  // ...and no physics step runs at time scale 0, so the hue never moves.
  EXPECT_EQ(a["plexus"]["Web"]["material"], b["plexus"]["Web"]["material"]);
  EXPECT_EQ(b["plexus"]["Web"]["material"], json({1.0, 1.0, 1.0, 1.0}));
}

}  // namespace
