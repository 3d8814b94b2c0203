#pragma once

// The menu scene's store screen and the menu's advertising glue, as parts
// the menu's builder calls: build the objects, then wire the behaviours.
#include <array>

#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/ui/ui_kit.h"

class Store;

namespace scenes {

// The store screen over the menu: the two counters, eight pack controls
// (named after the grants they call), the notification panel and the way
// back. Built hidden; `open` is the main menu's control that shows it.
struct StorePart {
  engine::ObjectRef screen;   // carries Store
  engine::ObjectRef content;  // the screen but its notification panel
  engine::Ref<engine::Button> open, back;
  engine::Ref<engine::Text> slomo, doubleshoot;
  engine::ObjectRef counters, slow_packs, double_packs, mega_packs;
  // SlomoOnClick3, DoubleShootOnClick3, SlomoOnClick5, DoubleShootOnClick5,
  // SlomoOnClick10, DoubleShootOnClick10, megapack5, megapack10.
  std::array<engine::Ref<engine::Button>, 8> packs;
  engine::ObjectRef notification;
  engine::Ref<engine::Text> ntext;
  engine::Ref<engine::Button> notification_ok;
};
// `canvas` carries the screen; the control that opens it goes on `mainmenu`
// at `entry`.
StorePart build_store(engine::World& w, engine::GameObject& canvas, engine::GameObject& mainmenu,
                      const ui_kit::Place& entry);

// `Store` on the screen, the packs, `Notification` when the store opens and
// `NotificationOff`, and the way back to `mainmenu`.
engine::Ref<Store> wire_store(const StorePart& store, engine::ObjectRef mainmenu);

// The menu objects the advertising glue hides and shows: `AdsLoad` blinks
// `optionmenu` and `b1`..`b4` for a frame when `ads_load` is pressed;
// `AdsLoad2` moves from `c1` to `c2` and hides `mainmenu` when `ads_load2`
// is pressed.
struct MenuAdvertising {
  engine::Ref<engine::Button> ads_load, ads_load2;
  engine::ObjectRef optionmenu, b1, b2, b3, b4, c1, c2, mainmenu;
};
// `LeadboltMainmenu` (with `AdmobMainMenu`), `LeadboldStart` and
// `ChartboostMenu` on the object "MenuAds".
void wire_menu_advertising(engine::World& w, const MenuAdvertising& objects);

// The store and the advertising glue as the menu has them: the store's
// control on `mainmenu` at `entry`, and both glue routines on that control
// (`AdsLoad` over the store's rows, `AdsLoad2` from the main menu to the
// store). The one call the menu's builder makes.
StorePart add_store_to_menu(engine::World& w, engine::GameObject& canvas,
                            engine::GameObject& mainmenu, const ui_kit::Place& entry);

}  // namespace scenes
