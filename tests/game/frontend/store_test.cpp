/*
 * Runs the store screen against real preferences, with the counters kept as strings. A grant reads
 * the stored count, adds to it, and writes both the preference and its label, while a frame copies
 * the stored counts to the labels and fills in missing ones. Quitting goes the other way and
 * stores what the labels show, so the order of frames and edits matters in these tests. The
 * notification has its own timer in real time, and being online decides whether it closes by
 * itself.
 */
#include "game/frontend/store.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/prefs/preferences.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "game/scenes/store_part.h"
#include "game/ui/ui_kit.h"
#include "tests/support/engine_fixture.h"

namespace {

// The menu's store screen as the menu builds it, shown.
class StoreTest : public testing_support::EngineFixture {
 protected:
  // The preferences are set before the world is built, and the screen is shown only after
  // end_build(), when the store is already wired to its controls.
  StoreTest() {
    engine.set_prefs(&prefs);
    auto& w = engine.world();
    w.begin_build();
    auto& canvas = ui_kit::canvas(w, "MenuUI");
    auto& mainmenu = ui_kit::node(w, canvas, "MainMenu", {});
    part = scenes::build_store(w, canvas, mainmenu, {});
    store = scenes::wire_store(part, engine::ObjectRef(mainmenu));
    w.end_build();
    part.screen->set_active(true);
  }

  void stored(const char* slomo, const char* doubleshoot) {
    prefs.set_string(names::pref::kSlomo, slomo);
    prefs.set_string(names::pref::kDoubleShoot, doubleshoot);
  }
  std::string slomo() const { return prefs.get_string(names::pref::kSlomo); }
  std::string doubleshoot() const { return prefs.get_string(names::pref::kDoubleShoot); }

  engine::Preferences prefs;
  scenes::StorePart part;
  engine::Ref<Store> store;
};

// A pack adds twice the number in its name: from a stored "3" and "0", SlomoOnClick3 gives 3 + 6 =
// 9, and megapack5 adds 10 to both counters.
TEST_F(StoreTest, EveryPackAddsItsAmountToTheStoredCounters) {
  struct Case {
    void (Store::*grant)();
    const char* name;
    const char* slomo;
    const char* doubleshoot;
  } cases[] = {
      {&Store::SlomoOnClick3, "SlomoOnClick3", "9", "0"},
      {&Store::DoubleShootOnClick3, "DoubleShootOnClick3", "3", "6"},
      {&Store::SlomoOnClick5, "SlomoOnClick5", "13", "0"},
      {&Store::DoubleShootOnClick5, "DoubleShootOnClick5", "3", "10"},
      {&Store::SlomoOnClick10, "SlomoOnClick10", "23", "0"},
      {&Store::DoubleShootOnClick10, "DoubleShootOnClick10", "3", "20"},
      {&Store::megapack5, "megapack5", "13", "10"},
      {&Store::megapack10, "megapack10", "23", "20"},
  };
  for (const auto& c : cases) {
    // Reset for each row, so the expected values do not build up from one pack to the next. The
    // notification is switched on again for the same reason, as the previous grant hid it.
    stored("3", "0");
    part.notification->set_active(true);
    (store.get()->*c.grant)();
    EXPECT_EQ(slomo(), c.slomo) << c.name;
    EXPECT_EQ(doubleshoot(), c.doubleshoot) << c.name;
    EXPECT_EQ(part.slomo->text, c.slomo) << c.name;
    EXPECT_EQ(part.doubleshoot->text, c.doubleshoot) << c.name;
    EXPECT_FALSE(part.notification->active_self()) << c.name << " hides the notification";
  }
}

TEST_F(StoreTest, AGrantAddsToTheStoredValueNotToWhatTheLabelShows) {
  stored("4", "7");
  part.slomo->text = "100";
  // 4 + 6 = 10; starting from the label would give 106.
  store->SlomoOnClick3();
  EXPECT_EQ(slomo(), "10");
  EXPECT_EQ(doubleshoot(), "7");
}

TEST_F(StoreTest, AStoredCountThatIsNoNumberCountsAsZeroAndTheTopStopsTheSum) {
  stored("lots", "2147483640");
  // "lots" is read as 0 and becomes 20. The other counter is 7 below the largest 32-bit int, so
  // adding 20 stops at that limit.
  store->megapack10();
  EXPECT_EQ(slomo(), "20");
  EXPECT_EQ(doubleshoot(), "2147483647") << "no wrap-around to a negative count";
}

TEST_F(StoreTest, TheFirstFrameGivesANewPlayerOneOfEachAndTheLabelsFollowTheStore) {
  frame();
  EXPECT_EQ(slomo(), "1");
  EXPECT_EQ(doubleshoot(), "1");
  EXPECT_EQ(part.slomo->text, "1");
  prefs.set_string(names::pref::kDoubleShoot, "16");
  frame();
  EXPECT_EQ(part.doubleshoot->text, "16");
}

TEST_F(StoreTest, TheNotificationClosesAfterThreeSecondsOfRealTimeOnlineAndStaysOffline) {
  engine.clock().set_time_scale(0.0f);
  // Kept for comparison, because the offline notification replaces this text.
  const std::string scene_message = part.ntext->text;
  store->Notification();
  EXPECT_TRUE(part.notification->active_self());
  advance(2.9);
  EXPECT_TRUE(part.notification->active_self());
  advance(0.2);
  EXPECT_FALSE(part.notification->active_self()) << "real time, with the time scale at 0";
  EXPECT_EQ(part.ntext->text, scene_message);

  // Offline no closing timer applies: after 5 s the notification is still up, and only
  // NotificationOff() removes it.
  app.online = false;
  store->Notification();
  advance(5.0);
  EXPECT_TRUE(part.notification->active_self());
  EXPECT_EQ(part.ntext->text, Store::kNoConnection);
  store->NotificationOff();
  EXPECT_FALSE(part.notification->active_self());
}

TEST_F(StoreTest, TwoNotificationsWithinThreeSecondsCloseOnTheFirstTimer) {
  store->Notification();
  advance(1.0);
  store->Notification();
  // At 3.1 s the first timer has run out, though the second notification is only 2.1 s old. A new
  // notification does not extend the earlier timer.
  advance(2.1);
  EXPECT_FALSE(part.notification->active_self());
}

TEST_F(StoreTest, RWipesEveryStoredPreferenceOnlyInDevelopmentMode) {
  stored("5", "5");
  // A preference the store's counters do not touch, which shows that the wipe covers more than
  // those two.
  prefs.set_int(names::pref::kRated, 10);
  frame();
  engine.input().key_down(engine::Key::R);
  frame();
  engine.input().key_up(engine::Key::R);
  EXPECT_EQ(prefs.get_int(names::pref::kRated), 10) << "without --dev R does nothing";

  engine.input().set_dev_keys(true);
  engine.input().key_down(engine::Key::R);
  frame();
  engine.input().key_up(engine::Key::R);
  // Checked before another frame runs, since that frame already writes new counters.
  EXPECT_FALSE(prefs.has_key(names::pref::kRated));
  frame();
  EXPECT_EQ(slomo(), "1") << "the next frame starts the new player with one of each";
}

TEST_F(StoreTest, QuittingStoresWhatTheLabelsShow) {
  frame();
  // Changed after the frame and with none before quitting; another frame would overwrite the label
  // with the stored count.
  part.slomo->text = "42";
  engine.application_quit();
  EXPECT_EQ(slomo(), "42");
}

class MenuStoreTest : public testing_support::EngineFixture {};

// Uses the menu's own assembly of the store and runs the click handlers directly, without pointer
// input. Opening the store online hides its content for one frame, and the notification's timer
// has to survive that.
TEST_F(MenuStoreTest, TheStoreControlOpensTheStoreAndTheAdvertisingBlinkKeepsItsTimer) {
  engine::Preferences prefs;
  engine.set_prefs(&prefs);
  auto& w = engine.world();
  w.begin_build();
  auto& canvas = ui_kit::canvas(w, "MenuUI");
  auto& mainmenu = ui_kit::node(w, canvas, "MainMenu", {});
  const scenes::StorePart part = scenes::add_store_to_menu(w, canvas, mainmenu, {});
  w.end_build();
  frame();
  for (auto& h : part.open->on_click) h();
  EXPECT_FALSE(mainmenu.active_self());
  EXPECT_TRUE(part.screen->active_self());
  EXPECT_FALSE(part.content->active_self()) << "online, the glue hides the store for a frame";
  frame();
  EXPECT_TRUE(part.content->active_self());
  EXPECT_TRUE(part.notification->active_self());
  // Runs past the 3 s limit after the content has come back; a timer lost while it was hidden
  // would leave the notification up.
  advance(3.1);
  EXPECT_FALSE(part.notification->active_self()) << "the notification's timer outlived the blink";
  for (auto& h : part.back->on_click) h();
  EXPECT_TRUE(mainmenu.active_self());
  EXPECT_FALSE(part.screen->active_self());

  app.online = false;
  for (auto& h : part.open->on_click) h();
  // Checked without a frame in between, the moment at which the online case above had the content
  // hidden.
  EXPECT_TRUE(part.content->active_self()) << "offline the glue does nothing";
  EXPECT_EQ(part.ntext->text, Store::kNoConnection);
}

}  // namespace
