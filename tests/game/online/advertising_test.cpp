/*
 * Plays the outcomes of adverts against a run and reads the result from the scene's objects, the
 * clock and the stored preferences. The revive tests first bring the turret down twice to get the
 * revive menu, then hand the run controller a grant or an advert event, and let time pass until
 * the turret is back. The exit test checks what is stored when a run is left, and the menu tests
 * compare groups of objects before and after a frame. Time moves through frame and advance, so the
 * order of calls and the seconds between them are part of each case.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "game/core/names.h"
#include "game/online/ad_events.h"
#include "game/online/admob_in_game.h"
#include "game/online/admob_rewarded.h"
#include "game/online/leadbolt_ingame.h"
#include "game/online/leadbolt_mainmenu.h"
#include "tests/game/core/run_scene.h"

namespace {

using run_test::RunFixture;

class AdvertisingTest : public RunFixture {
 protected:
  // The rewarded revive wired to the scene as the game scene wires it, on an
  // object of its own that stays active.
  AdmobRewarded& rewarded() {
    // Created on first use and kept, so repeated calls in one test reach the same component and
    // two grants meet the same flags.
    if (!rewarded_) {
      auto& ad = engine.world().create("ads").add<AdmobRewarded>();
      scenes::assign_revive_objects(ad, scenes::revive_objects(scene->parts));
      ad.ps = scene->spawner;
      rewarded_ = &ad;
    }
    return *rewarded_;
  }

  // The turret down with the revive menu open.
  void open_revive_menu() {
    // Each call stands for a hit. The first one revives by itself, with 2 s frozen and 2 s
    // blinking, so 4.5 s leaves the turret solid before the second call opens the menu.
    scene->spawner->Spawner();
    advance(4.5);
    scene->spawner->Spawner();
    ASSERT_TRUE(scene->revivemenu->active_self());
  }

  engine::Ref<AdmobRewarded> rewarded_;
};

TEST_F(AdvertisingTest, TwoGrantsBeforeTheNextFrameReviveOnce) {
  open_revive_menu();
  // Left is held when the turret goes down, so the later check on turn->left shows that the revive
  // lets go of it.
  scene->turn->OnPointerDownL();
  rewarded().UserChoseToWatchAd();
  rewarded().UserChoseToWatchAd();
  frame();

  EXPECT_FALSE(rewarded().willrevive);
  EXPECT_FALSE(rewarded().retry);
  EXPECT_EQ(scene->revive_sound->plays(), 1);
  EXPECT_FALSE(scene->revivemenu->active_self());
  EXPECT_FALSE(scene->revivebg->active_self());
  EXPECT_TRUE(scene->gamecanvas->active_self());
  EXPECT_FALSE(scene->blur->enabled);
  EXPECT_FLOAT_EQ(engine.clock().time_scale(), 0.0f) << "the turret is not back yet";
  // The menu is left offering only the restart for the next death.
  EXPECT_FALSE(scene->r->active_self());
  EXPECT_TRUE(scene->revivetext->active_self());
  EXPECT_TRUE(scene->restart->active_self());

  EXPECT_FALSE(scene->player->active_self());
  advance(0.25);
  EXPECT_TRUE(scene->player->active_self()) << "back 0.2 s of real time later";
  EXPECT_FLOAT_EQ(engine.clock().time_scale(), 1.0f);
  EXPECT_FALSE(scene->turn->left);
  EXPECT_TRUE(scene->collider->is_trigger());
  // Blinking ends 0.2 + 2 = 2.2 s after the grant, and 0.25 + 2.3 = 2.55 s have passed by then.
  advance(2.3);
  EXPECT_FALSE(scene->collider->is_trigger());
  EXPECT_EQ(scene->sprite->color, run_test::kTurretColour);
}

TEST_F(AdvertisingTest, AGrantAfterTheReviveWasUsedOnlyOffersTheRestart) {
  open_revive_menu();
  rewarded().UserChoseToWatchAd();
  advance(3.0);
  scene->spawner->Spawner();
  // Puts the menu in the opposite state to the expected one, so the checks below show that the
  // grant itself swaps the button for the restart.
  scene->r->set_active(true);
  scene->restart->set_active(false);

  rewarded().UserChoseToWatchAd();
  step();
  EXPECT_EQ(scene->revive_sound->plays(), 1);
  EXPECT_TRUE(scene->revivemenu->active_self());
  EXPECT_FALSE(scene->r->active_self());
  EXPECT_TRUE(scene->revivetext->active_self());
  EXPECT_TRUE(scene->restart->active_self());
  // Five times the 0.2 s a revive takes, so one that was wrongly queued would show by now.
  advance(1.0);
  EXPECT_FALSE(scene->player->active_self());
}

TEST_F(AdvertisingTest, AnAdvertisingEventRevivesThroughTheRunController) {
  open_revive_menu();
  auto& events = engine.world().create("events").add<AdEvents>();
  events.p = scene->spawner;
  events.onAppLovinEventReceived("anything");
  EXPECT_FALSE(scene->spawner->retry);
  advance(0.3);
  EXPECT_TRUE(scene->player->active_self());
}

TEST_F(AdvertisingTest, TheExitsRecordTheRun) {
  auto& exits = engine.world().create("exits").add<AdmobInGame>();
  exits.p = scene->spawner;
  exits.pausemenu = scene->pause_menu;
  scene->score->text = "6";
  scene->spawner->KilledEnemies();

  exits.ExitAds();
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 6.0f);
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kKillEnemy), 1.0f);
  EXPECT_EQ(prefs.get_string(names::pref::kSlomo), "2");
  EXPECT_EQ(prefs.get_string(names::pref::kDoubleShoot), "3");

  // A second exit adds the same 6 s again, 6 + 6 = 12, but the single kill is not added twice.
  exits.ExitAds2();
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kSaveTime), 12.0f);
  EXPECT_FLOAT_EQ(prefs.get_float(names::pref::kKillEnemy), 1.0f);
  frame();
  EXPECT_EQ(engine.scenes().current(), 1);
}

TEST_F(AdvertisingTest, OfflineTheGameSceneSaysSoAndTheMenuGroupsStayPut) {
  app.online = false;
  auto& w = engine.world();
  w.begin_build();
  auto& notice = w.create("notice");
  notice.set_active(false);
  auto& label = w.create("label").add<engine::Text>();
  auto& ingame = w.create("leadbolt").add<LeadboltIngame>();
  ingame.text = &notice;
  ingame.t = &label;
  w.end_build();
  // Checked with no frame in between: the component has acted by the end of the build, so its
  // fields have to be set before that.
  EXPECT_TRUE(notice.active_self());
  EXPECT_EQ(label.text, "Check your internet connection and try again !!");

  auto& menu = w.create("menu ads").add<LeadboltMainmenu>();
  for (engine::ObjectRef* o : {&menu.optionmenu, &menu.b1, &menu.b2, &menu.b3, &menu.b4, &menu.c1,
                               &menu.c2, &menu.mainmenu}) {
    *o = &w.create("group");
  }
  // One group starts hidden, so the test sees both that shown groups stay shown and that a hidden
  // one stays hidden.
  menu.c2->set_active(false);
  menu.AdsLoad();
  menu.AdsLoad2();
  frame();
  for (engine::ObjectRef* o :
       {&menu.optionmenu, &menu.b1, &menu.b2, &menu.b3, &menu.b4, &menu.c1, &menu.mainmenu}) {
    EXPECT_TRUE((*o)->active_self());
  }
  EXPECT_FALSE(menu.c2->active_self());
}

TEST_F(AdvertisingTest, OnlineTheMenuGroupsComeBackOneFrameLater) {
  auto& w = engine.world();
  auto& menu = w.create("menu ads").add<LeadboltMainmenu>();
  for (engine::ObjectRef* o : {&menu.optionmenu, &menu.b1, &menu.b2, &menu.b3, &menu.b4, &menu.c1,
                               &menu.c2, &menu.mainmenu}) {
    *o = &w.create("group");
  }
  menu.AdsLoad();
  menu.AdsLoad2();
  for (engine::ObjectRef* o :
       {&menu.optionmenu, &menu.b1, &menu.b4, &menu.c1, &menu.c2, &menu.mainmenu}) {
    EXPECT_FALSE((*o)->active_self());
  }
  // The groups were hidden within the calls themselves. This frame brings them back, except c1 and
  // mainmenu, which the loads leave hidden.
  frame();
  for (engine::ObjectRef* o :
       {&menu.optionmenu, &menu.b1, &menu.b2, &menu.b3, &menu.b4, &menu.c2}) {
    EXPECT_TRUE((*o)->active_self());
  }
  EXPECT_FALSE(menu.c1->active_self());
  EXPECT_FALSE(menu.mainmenu->active_self());
}

}  // namespace
