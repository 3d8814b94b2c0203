// The options panel: the volumes, the sound, shake, fullscreen and
// hold-to-fire switches, the two privacy policies and the way back. It
// slides up and fades in while the menu animator's "option" is on.
#include <string>

#include "engine/core/world.h"
#include "game/core/names.h"
#include "game/scenes/game_services.h"
#include "game/scenes/menu_parts.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

OptionsPart build_options(engine::World& w) {
  OptionsPart part;
  GameObject& holder = w.create("MenuAnimator");
  auto& animator = holder.add<engine::Animator>();
  animator.set_bool(names::anim::kOption, false);
  part.animator = animator;

  GameObject& screen = ui_kit::canvas(w, "OptionsUI", 2);
  GameObject& dim =
      ui_kit::fill(w, screen, "OptionsBackground", engine::Color::hex(0x000000, 0.78f), true);
  part.screen = dim;
  GameObject& panel =
      ui_kit::panel(w, dim, "OptionsPanel", {{0.5f, 0.5f}, {0, 0}, {900, 1800}}, palette::kCard);
  part.panel = panel;
  ui_kit::label(w, panel, "OptionsTitle", {{0.5f, 1.0f}, {0, -95}, {840, 110}}, "OPTIONS", 90,
                palette::kText, true);

  // One row per volume: "-", the value, "+". Rows 120 units apart.
  const auto volume_row = [&](const char* name, float y, OptionsPart::VolumeRow& row) {
    row.down = ui_kit::button(w, panel, std::string(name) + "Down",
                              {{0.5f, 1.0f}, {-330, y}, {130, 100}}, "-", palette::kButton, 56);
    row.up = ui_kit::button(w, panel, std::string(name) + "Up",
                            {{0.5f, 1.0f}, {330, y}, {130, 100}}, "+", palette::kButton, 56);
    row.value = ui_kit::label(w, panel, std::string(name) + "Value",
                              {{0.5f, 1.0f}, {0, y}, {500, 100}}, "", 48, palette::kText, true);
  };
  volume_row("MasterVolume", -230, part.master);
  volume_row("MusicVolume", -350, part.music);
  volume_row("EffectsVolume", -470, part.effects);

  // A switch: a button whose caption says its state.
  const auto switch_row = [&](const char* name, float y, engine::Ref<engine::Button>& button,
                              engine::Ref<engine::Text>& caption) {
    engine::Button& b = ui_kit::button(w, panel, name, {{0.5f, 1.0f}, {0, y}, {700, 105}}, "",
                                       palette::kButton, 44);
    button = b;
    caption = ui_kit::label(w, b.object(), std::string(name) + "Label",
                            {{0.5f, 0.5f}, {0, 0}, {700, 105}}, "", 44, palette::kText, true);
  };
  switch_row("Mono", -600, part.mono, part.mono_caption);
  switch_row("ScreenShake", -725, part.shake, part.shake_caption);
  switch_row("Fullscreen", -850, part.fullscreen, part.fullscreen_caption);
  switch_row("HoldToFire", -975, part.hold_to_fire, part.hold_to_fire_caption);
  part.hold_to_fire_caption->set_text("HOLD TO FIRE: OFF");

  ui_kit::label(w, panel, "OptionsNote", {{0.5f, 1.0f}, {0, -1100}, {840, 60}},
                "what is kept, and why", 40, palette::kTextDim);
  part.privacy = ui_kit::button(w, panel, "Privacypolicy", {{0.5f, 1.0f}, {0, -1210}, {700, 115}},
                                "PRIVACY POLICY", palette::kButton, 48);
  part.engine_policy =
      ui_kit::button(w, panel, "EnginePolicy", {{0.5f, 1.0f}, {0, -1345}, {700, 115}},
                     "ENGINE POLICY", palette::kButton, 48);
  part.keys = ui_kit::button(w, panel, "Keys", {{0.5f, 1.0f}, {0, -1480}, {700, 115}}, "KEYS",
                             palette::kButton, 48);
  part.close = ui_kit::button(w, panel, "OptionsBack", {{0.5f, 0.0f}, {0, 120}, {420, 130}}, "BACK",
                              palette::kButtonAccent, 52);

  // KEYS: a screen of its own over the options.
  GameObject& keys_canvas = ui_kit::canvas(w, "KeysUI", 3);
  GameObject& keys_dim =
      ui_kit::fill(w, keys_canvas, "KeysBackground", engine::Color::hex(0x000000, 0.78f), true);
  keys_dim.set_active(false);
  part.keys_screen = keys_dim;
  GameObject& keys_panel =
      ui_kit::panel(w, keys_dim, "KeysPanel", {{0.5f, 0.5f}, {0, 0}, {900, 1500}}, palette::kCard);
  ui_kit::label(w, keys_panel, "KeysTitle", {{0.5f, 1.0f}, {0, -95}, {840, 110}}, "KEYS", 90,
                palette::kText, true);
  float y = -240;
  for (const auto& a : game_services::rebindable()) {
    OptionsPart::KeyRow row;
    row.action = std::string(a.action);
    row.title = std::string(a.title);
    const std::string name = "Keys" + row.title;
    engine::Button& b = ui_kit::button(w, keys_panel, name, {{0.5f, 1.0f}, {0, y}, {760, 105}}, "",
                                       palette::kButton, 44);
    row.button = b;
    row.caption = ui_kit::label(w, b.object(), name + "Label", {{0.5f, 0.5f}, {0, 0}, {740, 105}},
                                "", 44, palette::kText, true);
    part.key_rows.push_back(row);
    y -= 125;
  }
  part.keys_message =
      ui_kit::label(w, keys_panel, "KeysMessage", {{0.5f, 1.0f}, {0, y - 10}, {840, 60}}, "", 30,
                    palette::kWarning);
  part.keys_message->ellipsis = true;
  part.keys_reset =
      ui_kit::button(w, keys_panel, "KeysReset", {{0.5f, 0.0f}, {-190, 120}, {340, 130}}, "RESET",
                     palette::kButtonDanger, 52);
  part.keys_back = ui_kit::button(w, keys_panel, "KeysBack", {{0.5f, 0.0f}, {190, 120}, {340, 130}},
                                  "BACK", palette::kButtonAccent, 52);

  // The panel's two poses: below and faded out, and in place.
  auto& tween = holder.add<engine::AnimatorTween>();
  tween.animator = animator;
  tween.parameter = std::string(names::anim::kOption);
  tween.target = dim;
  tween.seconds = 0.3f;
  tween.off = {{0, 0}, 1.0f, 0.0f};
  tween.on = {{0, 0}, 1.0f, 1.0f};
  auto& slide = holder.add<engine::AnimatorTween>();
  slide.animator = animator;
  slide.parameter = std::string(names::anim::kOption);
  slide.target = panel;
  slide.seconds = 0.3f;
  slide.hide_when_off = false;
  slide.off = {{0, -260}, 0.92f, 1.0f};
  slide.on = {{0, 0}, 1.0f, 1.0f};
  return part;
}

}  // namespace scenes
