// The options panel: the two privacy policies, the hold-to-fire switch and
// the way back. It slides up
// and fades in while the menu animator's "option" is on.
#include "engine/core/world.h"
#include "game/core/names.h"
#include "game/scenes/menu_parts.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

// Builds the looks, the animator and its tweens; the buttons get their handlers later in
// wire_menu_controls. The animator and tweens sit on a holder object outside the canvas, so they
// don't depend on the screen they show and hide being active.
OptionsPart build_options(engine::World& w) {
  OptionsPart part;
  GameObject& holder = w.create("MenuAnimator");
  auto& animator = holder.add<engine::Animator>();
  // The panel starts closed.
  animator.set_bool(names::anim::kOption, false);
  part.animator = animator;

  GameObject& screen = ui_kit::canvas(w, "OptionsUI", 2);
  GameObject& dim =
      ui_kit::fill(w, screen, "OptionsBackground", engine::Color::hex(0x000000, 0.78f), true);
  // The screen is the dimmed fill and not the canvas around it, so the object that fades is also
  // the one that gets the focus scope.
  part.screen = dim;
  GameObject& panel =
      ui_kit::panel(w, dim, "OptionsPanel", {{0.5f, 0.5f}, {0, 0}, {820, 1000}}, palette::kCard);
  part.panel = panel;
  ui_kit::label(w, panel, "OptionsTitle", {{0.5f, 1.0f}, {0, -110}, {760, 110}}, "OPTIONS", 90,
                palette::kText, true);
  ui_kit::label(w, panel, "OptionsNote", {{0.5f, 1.0f}, {0, -220}, {760, 70}},
                "what is kept, and why", 40, palette::kTextDim);
  part.privacy = ui_kit::button(w, panel, "Privacypolicy", {{0.5f, 1.0f}, {0, -370}, {620, 130}},
                                "PRIVACY POLICY", palette::kButton, 48);
  // The three buttons are 130 high and step down by 160 (-370, -530, -690), which leaves gaps of
  // 30.
  part.engine_policy =
      ui_kit::button(w, panel, "EnginePolicy", {{0.5f, 1.0f}, {0, -530}, {620, 130}},
                     "ENGINE POLICY", palette::kButton, 48);
  // The button's own text is empty because the caption is a separate label, kept in the part so
  // that HoldToFireOption can be given it.
  engine::Button& hold = ui_kit::button(
      w, panel, "HoldToFire", {{0.5f, 1.0f}, {0, -690}, {620, 130}}, "", palette::kButton, 48);
  part.hold_to_fire = hold;
  part.hold_to_fire_caption =
      ui_kit::label(w, hold.object(), "HoldToFireLabel", {{0.5f, 0.5f}, {0, 0}, {620, 130}},
                    "HOLD TO FIRE: OFF", 44, palette::kText, true);
  part.close = ui_kit::button(w, panel, "OptionsBack", {{0.5f, 0.0f}, {0, 130}, {420, 130}}, "BACK",
                              palette::kButtonAccent, 52);

  // The panel's two poses: below and faded out, and in place.
  auto& tween = holder.add<engine::AnimatorTween>();
  tween.animator = animator;
  tween.parameter = std::string(names::anim::kOption);
  tween.target = dim;
  tween.seconds = 0.3f;
  // The two poses differ only in the last value, 0 against 1: the background fades without moving
  // or scaling.
  tween.off = {{0, 0}, 1.0f, 0.0f};
  tween.on = {{0, 0}, 1.0f, 1.0f};
  auto& slide = holder.add<engine::AnimatorTween>();
  slide.animator = animator;
  slide.parameter = std::string(names::anim::kOption);
  slide.target = panel;
  // The same time as the fade, so both motions end together.
  slide.seconds = 0.3f;
  // The panel is a child of the dimmed background and goes out with it, so it need not hide
  // itself.
  slide.hide_when_off = false;
  slide.off = {{0, -260}, 0.92f, 1.0f};
  slide.on = {{0, 0}, 1.0f, 1.0f};
  return part;
}

}  // namespace scenes
