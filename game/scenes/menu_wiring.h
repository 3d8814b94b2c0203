#pragma once

// The wirings of the menu scene: one function per behaviour family, each
// filling the design's fields from the parts (game/scenes/menu_parts.h).
#include "game/scenes/menu_parts.h"

class GameManager;
class MainMenu;

namespace scenes {

// The behaviours the wirings made, for the wirings that follow.
struct MenuBehaviours {
  engine::Ref<GameManager> manager;
  engine::Ref<MainMenu> menu;
};

// `GameManager` on its own object, `Loading` on the loading screen and the
// progress bar that shows `progress`.
engine::Ref<GameManager> wire_scene_flow(engine::World& w, const MenuParts& parts);
// `MainMenu` with its blob templates, spawn points, animator and screens.
engine::Ref<MainMenu> wire_main_menu(engine::World& w, const MenuParts& parts);
// The cloud database's notifications (`Firebasedatabase`, the menu's `db`,
// `DatabaseNotifications` and its `Refresh`), and analytics and messaging on
// one object that lives for the whole session (made at the first visit).
void wire_online(engine::World& w, const MenuParts& parts, const MenuBehaviours& made);
// The sky box switch (`ClearFlag`) on the camera.
void wire_ambient(const MenuParts& parts);
// The plexus on the web, with its colour cycling (`HueCycle` on the dots at
// `hue_rate` and `saturation`), and, when `title` is given, a title that
// wears the hue of `hue_source`'s material: a label is not a renderer, so it
// follows one.
struct WebLook {
  float max_distance = 2.2f;
  float hue_rate = 0.0f;
  float saturation = 0.0f;
};
void wire_backdrop_web(const BackdropWebPart& web, const WebLook& look);
void tint_title(const engine::Ref<engine::Text>& title,
                const engine::Ref<engine::Renderer>& hue_source);
// The controls -> operations bindings (docs/CONTROLS.md).
void wire_menu_controls(const MenuParts& parts, const MenuBehaviours& made);
// Keyboard and controller focus: one scope per screen, each with its way back.
void wire_menu_focus(const MenuParts& parts);

}  // namespace scenes
