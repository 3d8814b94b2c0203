// The pause menu: resume, restart, leave, share a screenshot, and the sound
// and vibration switches.
#include "game/core/names.h"
#include "game/scenes/game_parts.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

// Adds the menu to the HUD's existing canvas, so `hud.ui` has to be set before this runs. It makes
// objects and looks only and hands the controls out in the part; no click handlers are added here.
PauseMenuPart build_pause_menu(engine::World& w, const HudPart& hud) {
  PauseMenuPart part;
  GameObject& background =
      ui_kit::fill(w, *hud.ui, "PauseBackground", engine::Color::hex(0x000000, 0.3f), true);
  part.background = background;
  // A child of the background, so switching the background on or off takes the whole menu with it.
  GameObject& menu = ui_kit::panel(w, background, "PauseMenu", {{0.5f, 0.5f}, {0, 0}, {820, 1100}},
                                   palette::kPanel);
  part.menu = menu;
  ui_kit::label(w, menu, "PauseTitle", {{0.5f, 1.0f}, {0, -120}, {760, 110}}, "PAUSED", 96,
                palette::kText, true);
  auto& resume = ui_kit::button(w, menu, "Resume", {{0.5f, 1.0f}, {0, -300}, {560, 150}}, "RESUME",
                                palette::kButtonGood, 64);
  // The one button here that carries a named action, the pause action, besides being returned in
  // the part.
  resume.action = names::action::kPause;
  part.resume = resume;
  part.restart = ui_kit::button(w, menu, "PauseRestart", {{0.5f, 1.0f}, {0, -480}, {560, 130}},
                                "RESTART", palette::kButtonAccent, 52);
  // Restart and exit are both 130 high and 160 apart, which leaves a gap of 30.
  part.exit = ui_kit::button(w, menu, "PauseExit", {{0.5f, 1.0f}, {0, -640}, {560, 130}}, "MENU",
                             palette::kButton, 52);
  part.share = ui_kit::button(w, menu, "PauseShare", {{0.5f, 1.0f}, {0, -790}, {560, 110}}, "SHARE",
                              palette::kButton, 46);
  // No caption of its own: two labels lie on the same spot and one of them is active at a time.
  // The two switches are 240 wide with anchors 300 apart, so 60 units stay free between them.
  auto& sound = ui_kit::button(w, menu, "SoundSwitch", {{0.5f, 0.0f}, {-150, 150}, {240, 140}}, "",
                               palette::kButton);
  part.sound = sound;
  // The part keeps the label's object and not its text, since the state is shown by switching
  // objects on and off.
  part.sound_on = ui_kit::label(w, sound.object(), "SoundOn", {{0.5f, 0.5f}, {0, 0}, {240, 140}},
                                "SOUND ON", 34, palette::kText, true)
                      .object();
  auto& sound_off = ui_kit::label(w, sound.object(), "SoundOff", {{0.5f, 0.5f}, {0, 0}, {240, 140}},
                                  "SOUND OFF", 34, palette::kTextDim, true);
  // The menu is built showing "on". Code that changes the state has to flip both objects, or the
  // texts overlap or both vanish.
  sound_off.object().set_active(false);
  part.sound_off = sound_off.object();
  auto& vibration = ui_kit::button(w, menu, "VibrationSwitch",
                                   {{0.5f, 0.0f}, {150, 150}, {240, 140}}, "", palette::kButton);
  part.vibration = vibration;
  part.vibration_on =
      ui_kit::label(w, vibration.object(), "VibrationOn", {{0.5f, 0.5f}, {0, 0}, {240, 140}},
                    "VIBRATE ON", 32, palette::kText, true)
          .object();
  // The same pair scheme as the sound switch, with "off" hidden at first.
  auto& vibration_off =
      ui_kit::label(w, vibration.object(), "VibrationOff", {{0.5f, 0.5f}, {0, 0}, {240, 140}},
                    "VIBRATE OFF", 32, palette::kTextDim, true);
  vibration_off.object().set_active(false);
  part.vibration_off = vibration_off.object();
  // Hidden last, once everything is in place, so the game starts without the menu showing.
  background.set_active(false);
  return part;
}

}  // namespace scenes
