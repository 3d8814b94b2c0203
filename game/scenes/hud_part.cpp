// The in-game interface on the 1080x1920 canvas (docs/SCENE.md).
#include <tuple>

#include "game/core/names.h"
#include "game/scenes/game_parts.h"
#include "game/scenes/run_controls.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

// Builds the interface and hands back references, leaving the wiring to the caller. The controls
// and the score hang under GameCanvas, while the two notices and the offline banner hang directly
// under the canvas, so switching GameCanvas off alone does not take them along. Rects read as
// anchor, offset from it, size.
HudPart build_hud(engine::World& w) {
  HudPart part;
  GameObject& ui = ui_kit::canvas(w, "GameUI", 0);
  part.ui = ui;
  GameObject& gamecanvas = ui_kit::node(w, ui, "GameCanvas", {});
  // The node is made with an empty rect; stretching it gives the corner and edge anchors of its
  // children the whole canvas to measure from.
  gamecanvas.get<engine::UIElement>()->stretch = true;
  part.gamecanvas = gamecanvas;

  part.score = ui_kit::label(w, gamecanvas, "ScoreText", {{0.5f, 1.0f}, {0, -150}, {640, 170}}, "0",
                             128, palette::kText, true);
  ui_kit::label(w, gamecanvas, "ScoreCaption", {{0.5f, 1.0f}, {0, -250}, {640, 50}}, "SURVIVED", 34,
                palette::kTextDim, true);

  auto& pause = ui_kit::button(w, gamecanvas, "Pause", {{1.0f, 1.0f}, {-110, -130}, {150, 150}},
                               "II", palette::kButton, 64);
  pause.action = names::action::kPause;
  part.pause = pause;

  // The power-up faces are drawn white × accent: `Score` turns the image's
  // colour to `dbpressed` while a power-up runs and back to white after.
  auto& slow = ui_kit::button(w, gamecanvas, "SlowMotion", {{0.0f, 1.0f}, {110, -130}, {150, 150}},
                              "", engine::Color::white());
  // White times the accent is the accent itself, so the resting look lives in `face` and `color`
  // stays free to be changed and put back.
  slow.object().get<engine::Image>()->face = palette::kButtonAccent;
  // The button's own caption is empty; two child labels share its face instead. Around the centre
  // the icon takes -6 to 54 and the count -63 to -13, both inside the button's half height of 75.
  part.slow_icon =
      ui_kit::label(w, slow.object(), "SlowMotionIcon", {{0.5f, 0.5f}, {0, 24}, {150, 60}}, "SLOW",
                    34, palette::kText, true);
  part.slow_count =
      ui_kit::label(w, slow.object(), "SlowMotionCount", {{0.5f, 0.5f}, {0, -38}, {150, 50}}, "1",
                    40, palette::kText, true);
  slow.action = names::action::kSlow;
  part.slow = slow;
  // Same column as the slow button, 180 lower; at 150 tall that leaves a gap of 30 between them.
  auto& db = ui_kit::button(w, gamecanvas, "DoubleShoot", {{0.0f, 1.0f}, {110, -310}, {150, 150}},
                            "", engine::Color::white());
  db.object().get<engine::Image>()->face = palette::kButtonAccent;
  part.double_icon =
      ui_kit::label(w, db.object(), "DoubleShootIcon", {{0.5f, 0.5f}, {0, 24}, {150, 60}}, "x2", 44,
                    palette::kText, true);
  part.double_count =
      ui_kit::label(w, db.object(), "DoubleShootCount", {{0.5f, 0.5f}, {0, -38}, {150, 50}}, "1",
                    40, palette::kText, true);
  db.action = names::action::kDouble;
  part.double_shoot = db;
  // Only carries a colour: the object stays inactive, so nothing is drawn, and the colour is read
  // through `part.pressed`.
  GameObject& pressed = ui_kit::node(w, gamecanvas, "PowerUpPressedColour", {});
  auto& pressed_image = pressed.add<engine::Image>();
  pressed_image.color = palette::kPressedPowerUp;
  pressed.set_active(false);
  part.pressed = pressed_image;

  // The bottom controls fill the 1080 width closely: left 30 to 270, right 300 to 540, swap 570 to
  // 750, fire 770 to 1050. Widening one means moving its neighbours. The turn buttons get no
  // action name here, unlike fire and swap.
  part.turn_left = ui_kit::button(w, gamecanvas, "TurnLeft", {{0.0f, 0.0f}, {150, 190}, {240, 240}},
                                  "<", palette::kButton, 110);
  part.turn_right =
      ui_kit::button(w, gamecanvas, "TurnRight", {{0.0f, 0.0f}, {420, 190}, {240, 240}}, ">",
                     palette::kButton, 110);
  auto& fire = ui_kit::button(w, gamecanvas, "Fire", {{1.0f, 0.0f}, {-170, 210}, {280, 280}},
                              "FIRE", palette::kButtonDanger, 64);
  fire.action = names::action::kFire;
  part.fire = fire;
  auto& swap = ui_kit::button(w, gamecanvas, "Swap", {{1.0f, 0.0f}, {-420, 150}, {180, 180}},
                              "SWAP", palette::kButton, 40);
  swap.action = names::action::kSwap;
  part.swap = swap;
  // Key captions, shown while a keyboard or controller is in use.
  run_controls::key_hint(w, pause, "Escape / P", "Start");
  // Beside the power-ups, in the free space right of them: on the face they
  // would sit on its texts.
  run_controls::key_hint_beside(w, slow, "1 / L", "Y");
  run_controls::key_hint_beside(w, db, "2 / U", "B");
  // Turning names the keys of the axis in force.
  for (auto [control, direction, pad] : {std::tuple{part.turn_left.get(), -1, "stick left"},
                                         {part.turn_right.get(), 1, "stick right"}}) {
    // The tuple holds plain pointers taken from the references, so an empty one is skipped before
    // it is dereferenced below.
    if (!control) continue;
    // The keyboard caption starts empty because the hint takes it from the axis; the direction
    // picks the side, -1 for left and 1 for right.
    run_controls::KeyHint& hint = run_controls::key_hint(w, *control, "", pad);
    hint.axis = std::string(names::axis::kHorizontal);
    hint.direction = direction;
  }
  run_controls::key_hint(w, fire, "Space / J", "A");
  run_controls::key_hint(w, swap, "K", "X");

  auto& notice = ui_kit::label(w, ui, "ControllerNotice", {{0.5f, 0.0f}, {0, 400}, {900, 50}}, "",
                               34, palette::kTextDim, true);
  // Starts hidden and without text, so the part hands out the label itself: whoever shows it must
  // also set its line.
  notice.object().set_active(false);
  part.controller_notice = notice;

  auto& reviving = ui_kit::label(w, ui, "TryAgainText", {{0.5f, 0.5f}, {0, 330}, {900, 90}},
                                 "HIT! BACK IN A MOMENT", 56, palette::kHit, true);
  reviving.object().set_active(false);
  // The text is fixed, so the object to switch on and off is enough here.
  part.reviving = reviving.object();

  // The offline notice: a slim banner along the top edge, between the
  // power-ups and the pause control, above the score: it covers no control.
  GameObject& no_internet =
      ui_kit::panel(w, ui, "NoInternet", {{0.5f, 1.0f}, {0, -34}, {640, 52}}, palette::kPanel);
  // Presses on the banner go through to what lies under it.
  no_internet.get<engine::UIElement>()->blocks_pointer = false;
  // Half of the 52 height, which makes round ends; change both together.
  no_internet.get<engine::Image>()->corner = 26.0f;
  auto& no_internet_text =
      ui_kit::label(w, no_internet, "NoInternetText", {{0.5f, 0.5f}, {0, 0}, {600, 44}}, "", 24,
                    palette::kTextDim);
  // The label is 600 wide in a panel of 640, and a longer message is cut with an ellipsis rather
  // than running over the edge.
  no_internet_text.ellipsis = true;
  part.no_internet_text = no_internet_text;
  no_internet.set_active(false);
  part.no_internet = no_internet;
  return part;
}

}  // namespace scenes
