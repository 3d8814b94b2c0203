#include "game/scenes/highscore_panel.h"

#include "engine/ui/ui.h"
#include "game/core/highscore_table.h"
#include "game/replay/replay_rows.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace highscore_panel {

using engine::GameObject;
using ui_kit::Place;

namespace {

constexpr float kRowWidth = 380.0f;
constexpr float kRowHeight = 29.0f;

// One row: position, score and name, a stripe on odd rows, a trophy.
void fill_row(GameObject& row) {
  engine::World& w = row.world();
  auto& e = row.add<engine::UIElement>();
  e.anchor = {0.5f, 1.0f};
  e.pivot = {0.5f, 1.0f};
  e.size = {kRowWidth, kRowHeight};
  GameObject& background =
      ui_kit::node(w, row, "background", {{0.5f, 0.5f}, {0, 0}, {kRowWidth, kRowHeight}});
  auto& stripe = background.add<engine::Image>();
  stripe.color = engine::Color::hex(0x1A2550, 0.8f);
  stripe.look = engine::Image::Look::RoundedRect;
  stripe.corner = 6.0f;
  GameObject& trophy = ui_kit::node(w, row, "trophy", {{0.0f, 0.5f}, {16, 0}, {18, 18}});
  auto& cup = trophy.add<engine::Image>();
  cup.look = engine::Image::Look::Circle;
  ui_kit::label(w, row, "posText", {{0.0f, 0.5f}, {70, 0}, {70, kRowHeight}}, "", 17,
                palette::kText, true);
  ui_kit::label(w, row, "scoreText", {{0.5f, 0.5f}, {-20, 0}, {120, kRowHeight}}, "", 17,
                palette::kText, true);
  auto& name =
      ui_kit::label(w, row, "nameText", {{1.0f, 0.5f}, {-10, 0}, {150, kRowHeight}, {1.0f, 0.5f}},
                    "", 16, palette::kText);
  name.align = engine::Text::Align::Right;
}

}  // namespace

engine::GameObject& build(engine::World& w, engine::GameObject& parent, const std::string& name) {
  GameObject& panel =
      ui_kit::panel(w, parent, name, {{0.5f, 0.5f}, {0, -40}, {960, 940}}, palette::kPanel);
  ui_kit::label(w, panel, "HighscoreTitle", {{0.5f, 1.0f}, {0, -70}, {900, 90}}, "HIGHSCORES", 72,
                palette::kText, true);
  GameObject& container = ui_kit::node(w, panel, "highscoreEntryContainer",
                                       {{0.5f, 1.0f}, {0, -150}, {kRowWidth, 320}, {0.5f, 1.0f}});
  container.get<engine::UIElement>()->scale = 2.3f;
  GameObject& row_template = w.create("highscoreEntryTemplate", &container);
  fill_row(row_template);
  auto& table = panel.add<HighscoreTable>();
  table.entryTemplatePrefab = engine::Prefab("highscoreEntry", fill_row);
  // Replays: a tap on a row opens its run (game/replay/replay_rows.h).
  table.entryTemplatePrefab = korvan::opening_replay(table.entryTemplatePrefab);
  return panel;
}

}  // namespace highscore_panel
