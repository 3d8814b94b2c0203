// The options panel: the volume and dead-zone sliders, the sound, shake,
// fullscreen and hold-to-fire switches, the KEYS and BUTTONS screens, the
// two privacy policies and the way back. It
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

// Creates the objects and returns refs to them; it binds no clicks. Most state captions are left
// empty here, and wire_menu_controls hands them to the behaviours. The animator and its tweens sit
// on a holder of their own, which neither tween targets, so hiding the panel leaves them alone.
OptionsPart build_options(engine::World& w) {
  OptionsPart part;
  GameObject& holder = w.create("MenuAnimator");
  auto& animator = holder.add<engine::Animator>();
  // Set before the tweens exist, so the parameter already has a value when they read it and the
  // panel starts closed.
  animator.set_bool(names::anim::kOption, false);
  part.animator = animator;

  GameObject& screen = ui_kit::canvas(w, "OptionsUI", 2);
  GameObject& dim =
      ui_kit::fill(w, screen, "OptionsBackground", engine::Color::hex(0x000000, 0.78f), true);
  // The dim background, not the canvas, counts as the screen. The panel is its child, so fading or
  // hiding this one object takes everything on the panel along.
  part.screen = dim;
  GameObject& panel =
      ui_kit::panel(w, dim, "OptionsPanel", {{0.5f, 0.5f}, {0, 0}, {900, 1800}}, palette::kCard);
  part.panel = panel;
  ui_kit::label(w, panel, "OptionsTitle", {{0.5f, 1.0f}, {0, -95}, {840, 110}}, "OPTIONS", 90,
                palette::kText, true);

  // One row per slider: the caption with its value left, the track right.
  // Rows 105 units apart.
  const auto slider_row = [&](const std::string& name, float y, OptionsPart::SliderRow& row) {
    // Offsets run from the middle of the panel's top edge, so y is negative downwards. The caption
    // spans x from -415 to -15 and the track from 5 to 405, which leaves 20 units between them.
    auto& value = ui_kit::label(w, panel, name + "Value", {{0.5f, 1.0f}, {-215, y}, {400, 80}}, "",
                                44, palette::kText, true);
    value.align = engine::Text::Align::Left;
    row.value = value;
    engine::Button& track = ui_kit::button(
        w, panel, name + "Slider", {{0.5f, 1.0f}, {205, y}, {400, 70}}, "", palette::kButton);
    track.takes_left_right = true;
    row.track = track;
    // Anchored and pivoted at the track's left edge with a width of 0, so a growing width extends
    // to the right only. Without the last pair of values it would spread to both sides of that
    // edge.
    GameObject& fill = ui_kit::node(w, track.object(), name + "Fill",
                                    {{0.0f, 0.5f}, {0, 0}, {0, 70}, {0.0f, 0.5f}});
    auto& fill_face = fill.add<engine::Image>();
    fill_face.color = palette::kButtonAccent;
    fill_face.look = engine::Image::Look::RoundedRect;
    fill_face.corner = 20.0f;
    row.fill = fill;
    // With no pivot given, the knob is centred on its offset. At 96 units tall on a 70-unit track
    // it stands out 13 above and 13 below.
    GameObject& knob =
        ui_kit::node(w, track.object(), name + "Knob", {{0.0f, 0.5f}, {0, 0}, {56, 96}});
    auto& knob_face = knob.add<engine::Image>();
    knob_face.color = palette::kText;
    knob_face.look = engine::Image::Look::RoundedRect;
    knob_face.corner = 24.0f;
    row.knob = knob;
  };
  slider_row("MasterVolume", -225, part.master);
  slider_row("MusicVolume", -330, part.music);
  slider_row("EffectsVolume", -435, part.effects);
  // One more slider at the same step would sit at -645, inside the Mono switch, which covers -615
  // to -715; adding one means moving everything below.
  slider_row("DeadZone", -540, part.dead_zone);

  // A switch: a button whose caption says its state.
  const auto switch_row = [&](const char* name, float y, engine::Ref<engine::Button>& button,
                              engine::Ref<engine::Text>& caption) {
    // The button's own caption stays empty and a label of the same size lies on it, so the state
    // text has a ref of its own that can be rewritten.
    engine::Button& b = ui_kit::button(w, panel, name, {{0.5f, 1.0f}, {0, y}, {700, 100}}, "",
                                       palette::kButton, 44);
    button = b;
    caption = ui_kit::label(w, b.object(), std::string(name) + "Label",
                            {{0.5f, 0.5f}, {0, 0}, {700, 100}}, "", 44, palette::kText, true);
  };
  switch_row("Mono", -665, part.mono, part.mono_caption);
  switch_row("ScreenShake", -780, part.shake, part.shake_caption);
  switch_row("Fullscreen", -895, part.fullscreen, part.fullscreen_caption);
  switch_row("HoldToFire", -1010, part.hold_to_fire, part.hold_to_fire_caption);
  // Has to follow switch_row, which creates the caption. The other three switches keep an empty
  // text until their captions are in OptionsScreen's hands.
  part.hold_to_fire_caption->set_text("HOLD TO FIRE: OFF");

  // KEYS and BUTTONS side by side, then the policies under their note.
  part.keys.open = ui_kit::button(w, panel, "Keys", {{0.5f, 1.0f}, {-180, -1135}, {340, 105}},
                                  "KEYS", palette::kButton, 46);
  part.buttons.open = ui_kit::button(w, panel, "Buttons", {{0.5f, 1.0f}, {180, -1135}, {340, 105}},
                                     "BUTTONS", palette::kButton, 46);
  ui_kit::label(w, panel, "OptionsNote", {{0.5f, 1.0f}, {0, -1245}, {840, 60}},
                "what is kept, and why", 40, palette::kTextDim);
  part.privacy = ui_kit::button(w, panel, "Privacypolicy", {{0.5f, 1.0f}, {0, -1350}, {700, 110}},
                                "PRIVACY POLICY", palette::kButton, 48);
  part.engine_policy =
      ui_kit::button(w, panel, "EnginePolicy", {{0.5f, 1.0f}, {0, -1475}, {700, 110}},
                     "ENGINE POLICY", palette::kButton, 48);
  // Anchored to the bottom edge, unlike the rows above. On the 1800-unit panel it reaches up to
  // 185, and the last policy button ends at 270, so 85 units stay free.
  part.close = ui_kit::button(w, panel, "OptionsBack", {{0.5f, 0.0f}, {0, 120}, {420, 130}}, "BACK",
                              palette::kButtonAccent, 52);

  // KEYS and BUTTONS: each a screen of its own over the options.
  const auto binding_screen = [&](const std::string& name, const std::string& title,
                                  OptionsPart::BindingScreen& out) {
    GameObject& canvas = ui_kit::canvas(w, name + "UI", 3);
    GameObject& dim =
        ui_kit::fill(w, canvas, name + "Background", engine::Color::hex(0x000000, 0.78f), true);
    // Starts hidden, and no tween drives it: the KEYS and BUTTONS buttons switch it on directly.
    dim.set_active(false);
    out.screen = dim;
    GameObject& screen_panel =
        ui_kit::panel(w, dim, name + "Panel", {{0.5f, 0.5f}, {0, 0}, {900, 1500}}, palette::kCard);
    ui_kit::label(w, screen_panel, name + "Title", {{0.5f, 1.0f}, {0, -95}, {840, 110}}, title, 90,
                  palette::kText, true);
    float y = -240;
    // Both screens list the same actions, row i at -240 - 125 * i. RESET and BACK start 1315 below
    // the top, and the message sits one step under the last row, so eight rows fit (message at
    // -1250) and a ninth would push it into the buttons.
    for (const auto& a : game_services::rebindable()) {
      OptionsPart::KeyRow row;
      row.action = std::string(a.action);
      row.title = std::string(a.title);
      // The screen's name goes in front, so the rows of one action have different object names on
      // the two screens.
      const std::string row_name = name + row.title;
      engine::Button& b = ui_kit::button(
          w, screen_panel, row_name, {{0.5f, 1.0f}, {0, y}, {760, 105}}, "", palette::kButton, 44);
      row.button = b;
      row.caption = ui_kit::label(w, b.object(), row_name + "Label",
                                  {{0.5f, 0.5f}, {0, 0}, {740, 105}}, "", 44, palette::kText, true);
      // The row is copied into the list, so its button and caption must be filled in before this.
      out.rows.push_back(row);
      y -= 125;
    }
    out.message = ui_kit::label(w, screen_panel, name + "Message",
                                {{0.5f, 1.0f}, {0, y - 10}, {840, 60}}, "", 30, palette::kWarning);
    out.message->ellipsis = true;
    out.reset =
        ui_kit::button(w, screen_panel, name + "Reset", {{0.5f, 0.0f}, {-190, 120}, {340, 130}},
                       "RESET", palette::kButtonDanger, 52);
    out.back =
        ui_kit::button(w, screen_panel, name + "Back", {{0.5f, 0.0f}, {190, 120}, {340, 130}},
                       "BACK", palette::kButtonAccent, 52);
  };
  binding_screen("Keys", "KEYS", part.keys);
  binding_screen("Buttons", "BUTTONS", part.buttons);

  // The panel's two poses: below and faded out, and in place.
  auto& tween = holder.add<engine::AnimatorTween>();
  tween.animator = animator;
  tween.parameter = std::string(names::anim::kOption);
  tween.target = dim;
  tween.seconds = 0.3f;
  // A pose reads as offset, scale and opacity. This tween only fades, and the other only moves and
  // scales; if both faded, the panel would be dimmed twice over, to a quarter at the halfway
  // point.
  tween.off = {{0, 0}, 1.0f, 0.0f};
  tween.on = {{0, 0}, 1.0f, 1.0f};
  auto& slide = holder.add<engine::AnimatorTween>();
  slide.animator = animator;
  slide.parameter = std::string(names::anim::kOption);
  slide.target = panel;
  slide.seconds = 0.3f;
  // The panel disappears with the dim, its parent, so only the first tween does the hiding. Equal
  // durations let the slide finish as the fade does.
  slide.hide_when_off = false;
  slide.off = {{0, -260}, 0.92f, 1.0f};
  slide.on = {{0, 0}, 1.0f, 1.0f};
  return part;
}

}  // namespace scenes
