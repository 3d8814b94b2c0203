// Texts never collide: every screen a player opens, at 9:16, 3:4 and 16:9,
// dumped by the real executable with the boxes its texts' ink takes. No two
// texts of one screen overlap, and no text leaves the panel it stands on.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/run_tool.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the real executable headless once for each pairing of window size and script, then checks
// the text boxes in the JSON dumps it leaves. The test turns a dump into a list of fault lines,
// built from two rectangle checks on [x, y, width, height] arrays, and reports each line as its
// own failure, so one run shows all the collisions found.
bool overlap(const json& a, const json& b) {
  constexpr double kSlack = 0.5;  // canvas units: touching is not overlapping
  const double ax = a[0], ay = a[1], aw = a[2], ah = a[3];
  const double bx = b[0], by = b[1], bw = b[2], bh = b[3];
  // Needs more than 0.5 units of shared width and of shared height: with a at x 0 and 10 wide, a
  // box starting at 9.5 gives 10 < 10 and passes, while one at 9.4 gives 9.9 < 10 and counts.
  return ax + kSlack < bx + bw && bx + kSlack < ax + aw && ay + kSlack < by + bh &&
         by + kSlack < ay + ah;
}

bool inside(const json& box, const json& panel) {
  constexpr double kSlack = 1.0;
  const double x = box[0], y = box[1], w = box[2], h = box[3];
  const double px = panel[0], py = panel[1], pw = panel[2], ph = panel[3];
  return x >= px - kSlack && y >= py - kSlack && x + w <= px + pw + kSlack &&
         y + h <= py + ph + kSlack;
}

// Every fault of one dump, one line each.
std::vector<std::string> faults(const json& d) {
  std::vector<std::string> out;
  const json& boxes = d["text_boxes"];
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const json& a = boxes[i];
    // A text dumped without a panel has nothing to leave and is compared only with its neighbours.
    if (a.contains("panel") && !inside(a["box"], a["panel"]))
      out.push_back(a["name"].get<std::string>() + " leaves its panel");
    // Starting at i + 1 meets each pair once and never sets a text against itself.
    for (std::size_t k = i + 1; k < boxes.size(); ++k) {
      const json& b = boxes[k];
      if (a["screen"] == b["screen"] && overlap(a["box"], b["box"]))
        out.push_back(a["name"].get<std::string>() + " overlaps " + b["name"].get<std::string>());
    }
  }
  return out;
}

TEST(Layout, NoTwoTextsOverlapAndNoneLeavesItsPanelOnAnyScreenAtAnyShape) {
  const struct {
    const char* script;
    int scene;
    std::vector<const char*> dumps;
  } runs[] = {
      {"layout_menu.txt",
       1,
       {"menu_main", "menu_options", "menu_keys", "menu_buttons", "menu_highscores", "menu_reset",
        "menu_store", "menu_achievements", "menu_leaderboard", "menu_loading"}},
      {"layout_run.txt",
       2,
       {"game_hints", "game_slow", "game_revive", "game_revive_pad", "game_spent",
        "game_spent_pressed", "game_run_end", "game_share"}},
      {"layout_pause.txt", 2, {"game_pause"}},
  };
  for (const char* size : {"540 960", "720 960", "1366 768"}) {
    std::string wh = size;
    // Turns "540 960" into "540 --height 960", which completes the --width flag below.
    wh.replace(wh.find(' '), 1, " --height ");
    for (const auto& r : runs) {
      testing_support::TempFolder dir;
      const auto run = app_test::korvan(
          "--headless --no-draw --offline --seed 7 --scene " + std::to_string(r.scene) +
              " --width " + wh + " --data-dir '" + (dir.path / "data").string() + "' --script '" +
              app_test::script_file(r.script).string() + "'",
          dir.path);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      for (const char* name : r.dumps) {
        const json d = app_test::read_json(dir.path / (std::string(name) + ".json"));
        // An empty list would yield no faults and pass unnoticed, so it fails here.
        EXPECT_FALSE(d["text_boxes"].empty()) << name;
        for (const std::string& f : faults(d)) ADD_FAILURE() << size << " " << name << ": " << f;
      }
    }
  }
}

}  // namespace
