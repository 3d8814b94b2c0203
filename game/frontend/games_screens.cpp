#include "game/frontend/games_screens.h"

#include <cstdio>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/runtime/engine.h"
#include "game/frontend/gpgs_ids.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

using services::games::GamesService;
using services::games::Screen;

std::string format_hundredths(std::int64_t hundredths) {
  char buf[32];
  const bool negative = hundredths < 0;
  const std::uint64_t v = negative ? static_cast<std::uint64_t>(-(hundredths + 1)) + 1
                                   : static_cast<std::uint64_t>(hundredths);
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(v / 100), static_cast<unsigned long long>(v % 100));
  return buf;
}

void GamesScreens::update() {
  auto* games = engine().service<GamesService>();
  if (!games) return;
  if (auto request = games->take_screen_request()) open(*request);
  if (!overlay_) return;
  auto& in = engine().input();
  if (in.pressed(engine::Key::Escape) || in.pad_pressed(engine::PadButton::Back) ||
      in.pad_pressed(engine::PadButton::East)) {
    close();
  }
}

void GamesScreens::close() {
  if (engine::GameObject* o = overlay_.get()) world().destroy(*o);
  overlay_ = {};
  current_.reset();
}

void GamesScreens::open(Screen screen) {
  close();
  auto* games = engine().service<GamesService>();
  engine::World& w = world();
  using ui_kit::Place;
  engine::GameObject& root = ui_kit::canvas(w, "GamesScreen", 100);
  overlay_ = root;
  current_ = screen;
  ui_kit::fill(w, root, "GamesScreenBackground", engine::Color::hex(0x000000, 0.75f), true);
  engine::GameObject& card = ui_kit::panel(w, root, "GamesScreenPanel",
                                           {{0.5f, 0.5f}, {0, 0}, {980, 1640}}, palette::kCard);
  const bool achievements = screen == Screen::Achievements;
  ui_kit::label(w, card, "GamesScreenTitle", {{0.5f, 1.0f}, {0, -90}, {900, 100}},
                achievements ? "ACHIEVEMENTS" : "BEST OF THE BEST", 64, palette::kText, true);
  auto& back = ui_kit::button(w, card, "GamesScreenBack", {{0.5f, 0.0f}, {0, 100}, {420, 130}},
                              "BACK", palette::kButton);
  back.on_click.push_back([this] { close(); });

  if (achievements) {
    const auto list = games->achievements();
    float y = -200;
    int row = 0;
    for (const auto& a : list) {
      if (row >= 17) break;
      const bool lit = a.unlocked;
      engine::GameObject& line = ui_kit::node(w, card, "Achievement" + std::to_string(row),
                                              {{0.5f, 1.0f}, {0, y}, {920, 72}});
      ui_kit::label(w, line, "AchievementTitle", {{0.0f, 0.5f}, {20, 14}, {560, 40}, {0, 0.5f}},
                    a.title, 30, lit ? palette::kTurret : palette::kTextDim, true)
          .align = engine::Text::Align::Left;
      ui_kit::label(w, line, "AchievementDescription",
                    {{0.0f, 0.5f}, {20, -20}, {640, 30}, {0, 0.5f}}, a.description, 24,
                    lit ? palette::kText : palette::kTextDim)
          .align = engine::Text::Align::Left;
      if (a.kind == services::games::AchievementKind::Incremental) {
        const float done =
            a.steps_to_unlock > 0 ? static_cast<float>(a.steps) / a.steps_to_unlock : 0.0f;
        auto& bar =
            ui_kit::node(w, line, "AchievementBar", {{1.0f, 0.5f}, {-20, 0}, {240, 22}, {1, 0.5f}});
        auto& bg = bar.add<engine::Image>();
        bg.color = palette::kIndicatorOff;
        auto& fillobj =
            ui_kit::node(w, bar, "AchievementBarFill",
                         {{0.0f, 0.5f}, {0, 0}, {240 * std::min(done, 1.0f), 22}, {0, 0.5f}});
        fillobj.add<engine::Image>().color = lit ? palette::kTurret : palette::kButtonAccent;
        ui_kit::label(w, line, "AchievementSteps", {{1.0f, 0.5f}, {-140, 30}, {240, 26}},
                      std::to_string(a.steps) + " / " + std::to_string(a.steps_to_unlock), 22,
                      palette::kTextDim);
      } else {
        ui_kit::label(w, line, "AchievementState", {{1.0f, 0.5f}, {-140, 0}, {240, 40}},
                      lit ? "UNLOCKED" : "LOCKED", 28,
                      lit ? palette::kButtonGood : palette::kTextDim, true);
      }
      y -= 78;
      ++row;
    }
  } else {
    const auto rows = games->leaderboard(GPGSIds::leaderboard_best_of_the_best);
    float y = -220;
    int n = 0;
    if (rows.empty()) {
      ui_kit::label(w, card, "LeaderboardEmpty", {{0.5f, 0.5f}, {0, 0}, {900, 60}}, "No scores yet",
                    40, palette::kTextDim);
    }
    for (const auto& r : rows) {
      if (n >= 15) break;
      engine::GameObject& line = ui_kit::node(w, card, "LeaderboardRow" + std::to_string(n),
                                              {{0.5f, 1.0f}, {0, y}, {900, 80}});
      ui_kit::label(w, line, "LeaderboardRank", {{0.0f, 0.5f}, {70, 0}, {120, 60}},
                    std::to_string(r.rank), 40, palette::kTextDim, true);
      ui_kit::label(w, line, "LeaderboardPlayer", {{0.0f, 0.5f}, {160, 0}, {480, 60}, {0, 0.5f}},
                    r.player, 40, palette::kText)
          .align = engine::Text::Align::Left;
      ui_kit::label(w, line, "LeaderboardScore", {{1.0f, 0.5f}, {-40, 0}, {260, 60}, {1, 0.5f}},
                    format_hundredths(r.score) + " s", 40, palette::kTurret, true)
          .align = engine::Text::Align::Right;
      y -= 90;
      ++n;
    }
  }
}
