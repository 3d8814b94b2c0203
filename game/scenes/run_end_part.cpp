// The end of the run: type a name and save, or leave for the menu; share the
// run on the way.
#include "game/core/highscore_table.h"
#include "game/scenes/game_parts.h"
#include "game/scenes/highscore_panel.h"
#include "game/scenes/run_controls.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

RunEndPart build_run_end(engine::World& w, const HudPart& hud, const ReviveMenuPart& revive) {
  RunEndPart part;
  GameObject& panel = ui_kit::node(w, *revive.menu, "EndPanel",
                                   {{0.5f, 1.0f}, {0, -280}, {860, 700}, {0.5f, 1.0f}});
  part.panel = panel;
  ui_kit::label(w, panel, "EndTitle", {{0.5f, 1.0f}, {0, -40}, {840, 70}}, "ENTER YOUR NAME", 52,
                palette::kText, true);
  auto& name = ui_kit::text_field(w, panel, "NameField", {{0.5f, 1.0f}, {0, -150}, {760, 120}});
  name.placeholder = "Your name";
  part.name = name;
  part.message = ui_kit::label(w, panel, "NameMessage", {{0.5f, 1.0f}, {0, -240}, {840, 50}}, "",
                               34, palette::kButtonDanger);
  part.save = ui_kit::button(w, panel, "Save", {{0.5f, 1.0f}, {-190, -350}, {340, 130}}, "SAVE",
                             palette::kButtonGood, 56);
  run_controls::key_hint(w, *part.save, std::string(engine::key_name(run_controls::kSaveKey)),
                         std::string(engine::pad_button_name(run_controls::kSavePadButton)));
  part.exit_to_menu =
      ui_kit::button(w, panel, "ExitToMenu", {{0.5f, 1.0f}, {190, -350}, {340, 130}}, "MENU",
                     palette::kButton, 56);
  // Share the run: the two links and the screenshot.
  part.fb = ui_kit::button(w, panel, "FB", {{0.5f, 1.0f}, {-275, -545}, {250, 110}}, "FEED",
                           palette::kButton, 34);
  part.twitter = ui_kit::button(w, panel, "Twitter", {{0.5f, 1.0f}, {0, -545}, {250, 110}}, "TWEET",
                                palette::kButton, 34);
  part.share = ui_kit::button(w, panel, "Share", {{0.5f, 1.0f}, {275, -545}, {250, 110}}, "SHARE",
                              palette::kButtonAccent, 34);
  part.saved = ui_kit::label(w, panel, "SaveText", {{0.5f, 1.0f}, {0, -650}, {840, 50}}, "", 36,
                             palette::kButtonGood);
  panel.set_active(false);
  // The revive menu starts hidden, with its end panel.
  revive.menu->set_active(false);

  // The highscore table that a save adds its entry to (shown in the menu).
  GameObject& table = highscore_panel::build(w, *hud.ui, "HighscoreTable");
  table.set_active(false);
  part.table = table.get<HighscoreTable>();
  return part;
}

}  // namespace scenes
