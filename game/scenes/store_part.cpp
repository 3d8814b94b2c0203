// The store screen: the two power-up counters and the free packs that add to
// them, with the notification panel and the way back to the main menu. And
// the menu's advertising glue, which stands where advertisements once did.
#include "game/scenes/store_part.h"

#include <string>

#include "engine/core/world.h"
#include "game/core/names.h"
#include "game/frontend/store.h"
#include "game/online/ad_stubs.h"
#include "game/online/leadbolt_mainmenu.h"
#include "game/ui/palette.h"

namespace scenes {

using engine::GameObject;

namespace {

// A row of packs under its heading.
GameObject& pack_row(engine::World& w, GameObject& screen, const std::string& name, float y,
                     const std::string& heading) {
  // The heading and the packs are children of this node, so `y` moves the row as a whole and the
  // advertising glue can be handed a row as a single object.
  GameObject& row = ui_kit::node(w, screen, name, {{0.5f, 1.0f}, {0, y}, {960, 250}});
  ui_kit::label(w, row, name + "Title", {{0.5f, 1.0f}, {0, -25}, {960, 50}}, heading, 40,
                palette::kTextDim, true);
  return row;
}

// One pack's button, `x` units off its row's middle line. It gets no click handler here;
// wire_store adds that. The caption is plain text and decides nothing about the amount a tap adds.
engine::Button& pack(engine::World& w, GameObject& row, const std::string& name, float x,
                     float width, const std::string& caption, engine::Color face) {
  return ui_kit::button(w, row, name, {{0.5f, 1.0f}, {x, -150}, {width, 150}}, caption, face, 60);
}

// Builds a caption with a number field below it and hands the number's label back through `label`.
// The text starts empty; wire_store passes the label on to Store.
void counter(engine::World& w, GameObject& box, const std::string& name, float x,
             const std::string& icon, engine::Ref<engine::Text>& label) {
  ui_kit::label(w, box, name + "Icon", {{0.5f, 0.5f}, {x, 45}, {420, 60}}, icon, 40,
                palette::kTextDim, true);
  label = ui_kit::label(w, box, name, {{0.5f, 0.5f}, {x, -35}, {420, 100}}, "", 88,
                        palette::kTurret, true);
}

}  // namespace

// Builds the objects and fills the returned part with references to them, but adds no behaviour:
// until wire_store has run, the buttons have no handlers. `entry` places the opening button, which
// belongs to `mainmenu` and not to the store's screen.
StorePart build_store(engine::World& w, GameObject& canvas, GameObject& mainmenu,
                      const ui_kit::Place& entry) {
  StorePart part;
  part.open = ui_kit::button(w, mainmenu, "Store", entry, "POWER-UPS", palette::kButtonAccent, 40);

  GameObject& screen = ui_kit::fill(w, canvas, "StoreScreen", palette::kDim, true);
  part.screen = screen;
  // Everything but the notification, which the advertising glue may blink
  // without touching Store's own object (and its notification timer).
  GameObject& content = ui_kit::node(w, screen, "StoreContent", {});
  // The empty Place gives this node no size, while its children are anchored to its top and bottom
  // edges. Their offsets count from the screen's edges only because the node stretches over it.
  content.get<engine::UIElement>()->stretch = true;
  part.content = content;
  ui_kit::label(w, content, "StoreTitle", {{0.5f, 1.0f}, {0, -190}, {1000, 170}}, "POWER-UPS", 130,
                palette::kTurret, true);
  ui_kit::label(w, content, "StoreTagline", {{0.5f, 1.0f}, {0, -305}, {1000, 60}},
                "every pack is free: tap to add it", 44, palette::kTextDim);

  GameObject& counters = ui_kit::panel(w, content, "StoreCounters",
                                       {{0.5f, 1.0f}, {0, -490}, {900, 210}}, palette::kPanel);
  part.counters = counters;
  // Named as the game scene names its counters, so both read alike.
  counter(w, counters, "SlowMotionCount", -220, "SLOW MOTION", part.slomo);
  counter(w, counters, "DoubleShootCount", 220, "DOUBLE SHOOT", part.doubleshoot);

  // The rows step down by 260 units and are 250 high, which leaves 10 between them. A new row
  // needs the same step.
  GameObject& slow = pack_row(w, content, "SlowPacks", -750, "SLOW MOTION PACKS");
  GameObject& dbl = pack_row(w, content, "DoublePacks", -1010, "DOUBLE SHOOT PACKS");
  GameObject& mega = pack_row(w, content, "MegaPacks", -1270, "MEGA PACKS: BOTH AT ONCE");
  part.slow_packs = slow;
  part.double_packs = dbl;
  part.mega_packs = mega;
  // The index in `packs` is a contract with kGrants in wire_store: 0, 2 and 4 are slow motion, 1,
  // 3 and 5 double shoot, 6 and 7 both. The captions show twice the number in the object's name,
  // so SlomoOnClick3 reads "+6". Three buttons of 280 at steps of 310 span 900 units, as do the
  // two mega packs of 440 at -230 and 230.
  part.packs[0] = pack(w, slow, "SlomoOnClick3", -310, 280, "+6", palette::kButton);
  part.packs[1] = pack(w, dbl, "DoubleShootOnClick3", -310, 280, "+6", palette::kButton);
  part.packs[2] = pack(w, slow, "SlomoOnClick5", 0, 280, "+10", palette::kButton);
  part.packs[3] = pack(w, dbl, "DoubleShootOnClick5", 0, 280, "+10", palette::kButton);
  part.packs[4] = pack(w, slow, "SlomoOnClick10", 310, 280, "+20", palette::kButton);
  part.packs[5] = pack(w, dbl, "DoubleShootOnClick10", 310, 280, "+20", palette::kButton);
  part.packs[6] = pack(w, mega, "megapack5", -230, 440, "+10 & +10", palette::kButtonGood);
  part.packs[7] = pack(w, mega, "megapack10", 230, 440, "+20 & +20", palette::kButtonGood);

  GameObject& note = ui_kit::panel(w, screen, "StoreNotification",
                                   {{0.5f, 0.0f}, {0, 420}, {940, 170}}, palette::kPanel);
  part.notification = note;
  // Its longest message ("Check your Internet Connection ...") fits beside OK.
  part.ntext = ui_kit::label(w, note, "StoreNotificationText", {{0.5f, 0.5f}, {-80, 0}, {700, 150}},
                             "Packs fill your counters at once", 26, palette::kText);
  part.notification_ok = ui_kit::button(
      w, note, "NotificationOff", {{1.0f, 0.5f}, {-95, 0}, {150, 110}}, "OK", palette::kButton, 44);
  note.set_active(false);

  part.back = ui_kit::button(w, content, "StoreBack", {{0.5f, 0.0f}, {0, 170}, {420, 140}}, "BACK",
                             palette::kButton, 56);
  // Binds the button to the pause action; its click handler comes from wire_store.
  part.back->action = names::action::kPause;
  // The screen starts hidden and is shown by the opening button's handler.
  screen.set_active(false);
  return part;
}

// Call it once on a part that build_store has filled: the references are used here without a
// check. The click handlers run later, so they keep a Ref and test it at each press; with no Store
// behind it, the press grants nothing.
engine::Ref<Store> wire_store(const StorePart& part, engine::ObjectRef mainmenu) {
  auto& store = part.screen->add<Store>();
  store.slomocount = part.slomo;
  store.Doubleshootcount = part.doubleshoot;
  store.ntext = part.ntext;
  store.notification = part.notification;
  const engine::Ref<Store> ref(store);
  using Grant = void (Store::*)();
  // Entry i is the method that button `packs[i]` calls, so both lists must change together. For
  // example, index 3 is the double shoot button captioned "+10" and calls DoubleShootOnClick5.
  static constexpr std::array<Grant, 8> kGrants = {
      &Store::SlomoOnClick3,       &Store::DoubleShootOnClick3, &Store::SlomoOnClick5,
      &Store::DoubleShootOnClick5, &Store::SlomoOnClick10,      &Store::DoubleShootOnClick10,
      &Store::megapack5,           &Store::megapack10};
  for (std::size_t i = 0; i < kGrants.size(); ++i) {
    // The capture copies the method pointer, so each button keeps its own after the loop has moved
    // on.
    part.packs[i]->on_click.push_back([ref, grant = kGrants[i]] {
      if (Store* s = ref.get()) (s->*grant)();
    });
  }
  part.notification_ok->on_click.push_back([ref] {
    if (Store* s = ref.get()) s->NotificationOff();
  });
  // Store sits on the screen object, so the screen is switched on before Notification is called on
  // it.
  part.open->on_click.push_back([ref, screen = part.screen, mainmenu] {
    if (mainmenu) mainmenu->set_active(false);
    if (screen) screen->set_active(true);
    if (Store* s = ref.get()) s->Notification();
  });
  part.back->on_click.push_back([screen = part.screen, mainmenu] {
    if (screen) screen->set_active(false);
    if (mainmenu) mainmenu->set_active(true);
  });
  return ref;
}

// Puts the advertising behaviours on an object of their own, apart from the store's screen, and
// gives the glue the objects it works on.
void wire_menu_advertising(engine::World& w, const MenuAdvertising& o) {
  GameObject& ads = w.create("MenuAds");
  ads.add<LeadboldStart>();
  ads.add<ChartboostMenu>();
  auto& admob = ads.add<AdmobMainMenu>();
  auto& glue = ads.add<LeadboltMainmenu>();
  glue.a = admob;
  glue.optionmenu = o.optionmenu;
  glue.b1 = o.b1;
  glue.b2 = o.b2;
  glue.b3 = o.b3;
  glue.b4 = o.b4;
  glue.c1 = o.c1;
  glue.c2 = o.c2;
  glue.mainmenu = o.mainmenu;
  const engine::Ref<LeadboltMainmenu> ref(glue);
  // Both buttons are optional: an unset one simply gets no handler.
  if (o.ads_load)
    o.ads_load->on_click.push_back([ref] {
      if (LeadboltMainmenu* g = ref.get()) g->AdsLoad();
    });
  if (o.ads_load2)
    o.ads_load2->on_click.push_back([ref] {
      if (LeadboltMainmenu* g = ref.get()) g->AdsLoad2();
    });
}

// Builds the store, wires it, then connects the advertising glue. The order matters: wiring needs
// the finished part, and the glue takes its targets from it.
StorePart add_store_to_menu(engine::World& w, GameObject& canvas, GameObject& mainmenu,
                            const ui_kit::Place& entry) {
  StorePart store = build_store(w, canvas, mainmenu, entry);
  wire_store(store, mainmenu);
  MenuAdvertising ads;
  ads.ads_load = store.open;
  ads.optionmenu = store.counters;
  ads.b1 = store.slow_packs;
  ads.b2 = store.double_packs;
  ads.b3 = store.mega_packs;
  ads.b4 = store.back->object();
  // The same button as `ads_load`, so one press on POWER-UPS calls both AdsLoad and AdsLoad2,
  // besides the handler from wire_store that swaps the screens.
  ads.ads_load2 = store.open;
  ads.c1 = mainmenu;
  ads.c2 = store.content;
  ads.mainmenu = mainmenu;
  wire_menu_advertising(w, ads);
  return store;
}

}  // namespace scenes
