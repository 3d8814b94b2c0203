// The highscore screen: the stored table (best ten), the way back, and the
// reset of the table behind a confirmation.
#include "engine/core/world.h"
#include "game/core/highscore_table.h"
#include "game/scenes/highscore_panel.h"
#include "game/scenes/menu_parts.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

HighscoresPart build_highscores(engine::World& w) {
  HighscoresPart part;
  GameObject& screen = ui_kit::canvas(w, "HighscoreUI", 1);
  // Made inactive, so the table panel reads the stored table when first shown.
  // The confirmation of a run just saved, over the menu itself.
  part.save_confirmation = highscore_panel::build_confirmation(w, screen).card;
  GameObject& highscore = ui_kit::fill(w, screen, "HighScore", palette::kDim, true);
  part.screen = highscore;
  GameObject& table_panel = highscore_panel::build(w, highscore, "HighscoreTable");
  // The stored table is read while the menu shows, not in the frame that
  // opens the screen.
  screen.add<HighscorePreparation>().table = table_panel.get<HighscoreTable>();
  part.back = ui_kit::button(w, highscore, "Back", {{0.5f, 0.0f}, {-170, 170}, {300, 130}}, "BACK",
                             palette::kButtonAccent, 52);
  part.reset = ui_kit::button(w, highscore, "Reset", {{0.5f, 0.0f}, {170, 170}, {300, 130}},
                              "RESET", palette::kButtonDanger, 52);
  part.cleared = ui_kit::label(w, highscore, "TableCleared", {{0.5f, 0.0f}, {0, 300}, {900, 70}},
                               "table cleared: new scores start afresh", 40, palette::kTextDim)
                     .object();
  part.cleared->set_active(false);

  GameObject& confirm = ui_kit::fill(w, highscore, "ResetConfirm", palette::kDim, true);
  part.confirm = confirm;
  GameObject& panel =
      ui_kit::panel(w, confirm, "ResetPanel", {{0.5f, 0.5f}, {0, 0}, {820, 620}}, palette::kCard);
  ui_kit::label(w, panel, "ResetQuestion", {{0.5f, 1.0f}, {0, -120}, {760, 100}},
                "CLEAR THE TABLE?", 70, palette::kText, true);
  ui_kit::label(w, panel, "ResetWarning", {{0.5f, 1.0f}, {0, -220}, {760, 64}},
                "Every local score is removed.", 40, palette::kTextDim);
  part.reset_yes = ui_kit::button(w, panel, "ResetYes", {{0.5f, 0.0f}, {-170, 140}, {300, 130}},
                                  "CLEAR", palette::kButtonDanger, 50);
  part.reset_no = ui_kit::button(w, panel, "ResetNo", {{0.5f, 0.0f}, {170, 140}, {300, 130}},
                                 "KEEP", palette::kButton, 50);
  confirm.set_active(false);
  highscore.set_active(false);
  return part;
}

}  // namespace scenes
