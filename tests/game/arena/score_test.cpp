/*
 * Checks how Score runs the game screen: the time label, the two counters of uses, slow motion,
 * double shooting and the pitch of the music. make_score builds the screen and wires its fields,
 * the first frame starts it, and the tests then call the button methods directly and let time
 * pass. advance counts real seconds while level_time follows the clock's scale, so many checks are
 * about which of the two a timer obeys. Reports go to a recording games service, and their
 * callbacks raise the achvmnt counter of the run.
 */
#include "game/arena/score.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/prefs/preferences.h"
#include "engine/scene/audio_source.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/effects/ripple_post_processor.h"
#include "game/frontend/gpgs_ids.h"
#include "tests/services/fake_games_service.h"
#include "tests/support/engine_fixture.h"

namespace {

using services::games::RecordingGamesService;
using CallKind = RecordingGamesService::CallKind;

// Differs from white in red, green and blue, so a test can tell when an image takes the pressed
// colour and when it goes back.
constexpr engine::Color kPressed{0.2f, 0.8f, 0.3f, 1.0f};

// Exact comparison is enough, since the colours are expected to be copied whole and not computed.
bool same(engine::Color a, engine::Color b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Reads the score label right after Score wrote it in the same step.
class LabelProbe : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> label;
  std::vector<std::pair<float, std::string>> seen;
  // Reads the new text only if its object is created after the game screen. Created earlier, it
  // would pair each time with the label of the step before.
  void fixed_update() override { seen.emplace_back(engine().clock().level_time(), label->text); }
};

// The game screen's part that Score talks to, wired as the scene wires it.
class ScoreTest : public testing_support::EngineFixture {
 protected:
  ScoreTest() : games(engine.main_thread()) {
    // Preferences and service have to be in place before the first frame of a test, because the
    // start stage reads the stored counts then.
    engine.set_prefs(&prefs);
    engine.provide<services::games::GamesService>(&games);
  }

  engine::Text& label(const char* name, const char* text) {
    auto& t = engine.world().create(name).add<engine::Text>();
    t.text = text;
    return t;
  }

  // Builds the screen; the first frame then runs the start stage.
  Score& make_score() {
    engine::World& w = engine.world();
    // A single build spans the whole screen because its objects refer to one another, and the
    // start stage must not meet half-wired fields.
    w.begin_build();
    engine::GameObject& ps = w.create("run");
    ps.set_tag(names::tag::kRunController);
    run = &ps.add<PlayerSpawner>();
    run->set_enabled(false);  // only its report counter is under test

    engine::GameObject& camera = w.create("camera");
    effect = &camera.add<engine::RippleEffect>();
    ripple = &camera.add<RipplePostProcessor>();
    ripple->RippleMaterial = effect;
    turret = &w.create("turret");
    // The slow-motion test expects these same coordinates as the centre of the ripple.
    turret->transform().set_position({1.5f, -2.0f});
    ripple->bullet = turret;

    engine::GameObject& screen = w.create("game screen");
    score = &screen.add<Score>();
    score->score = label("score", "0");
    score->dbno = label("dbno", "2");
    score->slomono = label("slomono", "2");
    // A child of the turret that starts inactive, so that double shooting can be seen to switch it
    // on.
    muzzle = &w.create("muzzle 2", turret);
    muzzle->set_active(false);
    score->shootpoint = muzzle;
    // sp1 is the turret itself here, so the turn that double shooting gives it shows up in the
    // turret's rotation.
    score->sp1 = turret;
    auto& pressed = w.create("pressed").add<engine::Image>();
    pressed.color = kPressed;
    score->dbpressed = pressed;
    score->dbp = w.create("double button image").add<engine::Image>();
    score->slowp = w.create("slow button image").add<engine::Image>();
    score->bd = w.create("double button").add<engine::Button>();
    score->sm = w.create("slow button").add<engine::Button>();
    menu = &w.create("pause menu");
    menu->set_active(false);
    score->pausemenu = menu;
    music = &w.create("music").add<engine::AudioSource>();
    // The music must already be playing, because the pitch test waits for it to stop.
    music->play();
    score->a = music;
    score->pp = run;
    score->r = ripple;
    score->anim = screen.add<engine::Animator>();
    w.end_build();
    return *score;
  }

  std::string text_of(engine::Ref<engine::Text>& t) const { return t->text; }

  engine::LogCapture quiet;  // a run with nothing stored logs its unreadable counts
  engine::Preferences prefs;
  RecordingGamesService games;
  // These pointers are null until make_score has run, and the objects behind them belong to the
  // world, not to the fixture.
  PlayerSpawner* run = nullptr;
  engine::RippleEffect* effect = nullptr;
  RipplePostProcessor* ripple = nullptr;
  engine::GameObject* turret = nullptr;
  engine::GameObject* muzzle = nullptr;
  engine::GameObject* menu = nullptr;
  engine::AudioSource* music = nullptr;
  Score* score = nullptr;
};

TEST_F(ScoreTest, TheLabelShowsTheLevelTimeInHundredthsTiesToEven) {
  // Steps of an eighth of a second land exactly on the times of interest.
  engine.clock().set_fixed_step(0.125f);
  Score& s = make_score();
  auto& probe = engine.world().create("probe").add<LabelProbe>();
  probe.label = s.score;
  advance(3.1);

  // 0.125 and 0.375 lie exactly halfway between two hundredths, and the tie goes to the even
  // digit: 12.5 becomes 12 and 37.5 becomes 38. A whole time shows no decimals.
  std::vector<std::pair<float, std::string>> want = {
      {0.125f, "0.12"}, {0.375f, "0.38"}, {3.0f, "3"}};
  for (const auto& [t, text] : want) {
    // Without this flag a time that no step hit would pass unnoticed, as the inner check would
    // never run.
    bool found = false;
    for (const auto& [at, shown] : probe.seen) {
      if (at == t) {
        found = true;
        EXPECT_EQ(shown, text) << "at " << t;
      }
    }
    EXPECT_TRUE(found) << "no step at " << t;
  }
}

// One stored value is used for both counters, next to the text their labels bring from the scene
// and the text expected after the first frame.
struct CounterCase {
  std::optional<std::string> stored;  // nullopt: never stored
  const char* scene_text;
  const char* shown;
  bool logged;
};

class ScoreCounterTest : public ScoreTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(ScoreCounterTest, CountersStartFromTheStoredPreferences) {
  const CounterCase c = GetParam();
  if (c.stored) {
    prefs.set_string(names::pref::kSlomo, *c.stored);
    prefs.set_string(names::pref::kDoubleShoot, *c.stored);
  }
  // Opened before the screen is built, so that it also catches lines written while the start stage
  // runs.
  engine::LogCapture log;
  Score& s = make_score();
  // The scene text has to be set before the first frame, because the start stage decides then
  // whether to replace it.
  s.slomono->text = c.scene_text;
  s.dbno->text = c.scene_text;
  frame();

  EXPECT_EQ(text_of(s.slomono), c.shown);
  EXPECT_EQ(text_of(s.dbno), c.shown);
  EXPECT_EQ(log.lines().empty(), !c.logged);
  EXPECT_FALSE(s.db);
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
}

// A stored 0 becomes 1 and a count above 1 is shown as it is, while 1, negative counts and
// unusable text leave the scene's 7. Only text that is present but not wholly a number is logged,
// so "12abc" fails too.
INSTANTIATE_TEST_SUITE_P(
    Stored, ScoreCounterTest,
    ::testing::Values(CounterCase{"0", "7", "1", false},  // none owned: one use per run
                      CounterCase{"1", "7", "7", false},  // exactly one keeps the scene text
                      CounterCase{"5", "7", "5", false}, CounterCase{"-3", "7", "7", false},
                      // Never stored (a fresh install): no number, and no line.
                      CounterCase{std::nullopt, "7", "7", false},
                      CounterCase{std::nullopt, "", "1", false},  // an empty label fills itself
                      CounterCase{"", "7", "7", false}, CounterCase{"abc", "7", "7", true},
                      CounterCase{"12abc", "7", "7", true}));

TEST_F(ScoreTest, AnUnreadableCountSkipsTheLaterStartSteps) {
  prefs.set_string(names::pref::kSlomo, "5");  // "doubleshoot" never stored
  engine::LogCapture log;
  Score& s = make_score();
  frame();
  // Reading "doubleshoot" fails before the slow-motion label takes the stored 5.
  EXPECT_EQ(text_of(s.slomono), "2");
  EXPECT_EQ(text_of(s.dbno), "2");
  EXPECT_TRUE(log.lines().empty());  // a count never stored is no error
}

TEST_F(ScoreTest, AStoredCountThatIsNoNumberIsLoggedAndSkipsTheLaterStartSteps) {
  prefs.set_string(names::pref::kSlomo, "5");
  prefs.set_string(names::pref::kDoubleShoot, "x");
  engine::LogCapture log;
  Score& s = make_score();
  frame();
  // The slow-motion count of 5 is valid, yet its label keeps the scene's 2, because the bad
  // double-shoot count ends the start stage first.
  EXPECT_EQ(text_of(s.slomono), "2");
  EXPECT_TRUE(log.contains("doubleshoot"));
}

TEST_F(ScoreTest, AnEmptiedCounterLabelShowsOneFromTheNextFrame) {
  Score& s = make_score();
  frame();
  // The start stage is already over, so the refill has to come from the work done in each frame.
  s.slomono->text.clear();
  s.dbno->text.clear();
  frame();
  EXPECT_EQ(text_of(s.slomono), "1");
  EXPECT_EQ(text_of(s.dbno), "1");
}

TEST_F(ScoreTest, SlowMotionRunsTwentyRealSecondsWhichIsEightOfLevelTime) {
  Score& s = make_score();
  // The level is already 10 s old at the press, so the 20 s have to be measured from the press and
  // not from the start of the level.
  advance(10.0);
  const float started = engine.clock().level_time();
  s.slow();

  EXPECT_EQ(engine.clock().time_scale(), 0.4f);
  EXPECT_EQ(text_of(s.slomono), "1");
  EXPECT_TRUE(same(s.slowp->color, kPressed));
  EXPECT_FALSE(s.sm->interactable());
  // The ripple starts at full strength and is centred on the turret's position.
  EXPECT_EQ(ripple->Amount, ripple->MaxAmount);
  EXPECT_EQ(effect->material.get_float(names::material::kCenterX), 1.5f);
  EXPECT_EQ(effect->material.get_float(names::material::kCenterY), -2.0f);

  // The two waits bracket the end: 19.9 s is still slow, and 0.2 s more lands 0.1 s past the 20 s
  // mark.
  advance(19.9);
  EXPECT_EQ(engine.clock().time_scale(), 0.4f);
  advance(0.2);
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
  EXPECT_TRUE(same(s.slowp->color, engine::Color::white()));
  EXPECT_TRUE(s.sm->interactable());
  // 20 s at 0.4, then the 0.1 s past the end at full speed.
  EXPECT_NEAR(engine.clock().level_time() - started, 8.0f + 0.1f, 0.05f);

  // Comparing the whole list shows that one press makes one report and that nothing else is sent
  // during the run.
  EXPECT_EQ(games.calls(), (std::vector<RecordingGamesService::Call>{
                               {CallKind::ReportProgress, GPGSIds::achievement_opportunist, 100}}));
  EXPECT_EQ(run->achvmnt, 1);  // the callback counts, whatever it was told
}

TEST_F(ScoreTest, SlowMotionEndingUnderThePauseMenuLeavesTheGameFrozen) {
  Score& s = make_score();
  frame();
  s.slow();
  advance(5.0);
  engine.clock().set_time_scale(0.0f);  // the pause menu opens
  menu->set_active(true);
  // 5 + 15.1 s is just past the 20 s mark even though the clock stands still, so the timer must
  // count real time. Its end frees the button and the colour but must not set the scale to 1 while
  // the menu is open.
  advance(15.1);
  EXPECT_EQ(engine.clock().time_scale(), 0.0f);
  EXPECT_TRUE(s.sm->interactable());
  EXPECT_TRUE(same(s.slowp->color, engine::Color::white()));
}

TEST_F(ScoreTest, NoPowerUpStartsWithoutUsesButThePressIsStillReported) {
  // Reports fail from here on, yet their callbacks still arrive, which is why achvmnt reaches 2
  // below.
  games.set_succeed(false);
  Score& s = make_score();
  frame();
  s.slomono->text = "0";
  s.dbno->text = "0";
  // Coloured beforehand, so that the return to white can be seen.
  s.slowp->color = kPressed;
  engine.clock().set_time_scale(1.0f);
  s.slow();
  s.DoubleShoot();
  frame();

  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
  EXPECT_TRUE(same(s.slowp->color, engine::Color::white()));
  EXPECT_EQ(text_of(s.slomono), "0");
  EXPECT_EQ(text_of(s.dbno), "0");
  EXPECT_FALSE(s.db);
  EXPECT_FALSE(muzzle->active_self());
  EXPECT_TRUE(s.sm->interactable());
  EXPECT_TRUE(s.bd->interactable());
  EXPECT_EQ(games.calls_for(GPGSIds::achievement_opportunist).size(), 2u);
  EXPECT_EQ(run->achvmnt, 2);
}

TEST_F(ScoreTest, SlowMotionOnlyStartsFromFullSpeed) {
  Score& s = make_score();
  frame();
  engine.clock().set_time_scale(0.5f);
  // At a scale other than 1 the call sets full speed instead of starting slow motion, and no use
  // is spent.
  s.slow();
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
  EXPECT_EQ(text_of(s.slomono), "2");
}

TEST_F(ScoreTest, AnUnreadableCounterSpendsNothingAfterTheReport) {
  Score& s = make_score();
  frame();
  // Neither text reads as a whole number; "1,5" fails as well, although it begins with a digit.
  s.slomono->text = "two";
  s.dbno->text = "1,5";
  engine::LogCapture log;
  // Each press reports first and reads its counter second. The failed read then ends it with one
  // log line, before the scale, the firing state or the button changes.
  s.slow();
  s.DoubleShoot();
  EXPECT_EQ(engine.clock().time_scale(), 1.0f);
  EXPECT_FALSE(s.db);
  EXPECT_TRUE(s.sm->interactable());
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(games.calls_for(GPGSIds::achievement_opportunist).size(), 2u);
}

TEST_F(ScoreTest, DoubleShootDuringSlowMotionEndsAfterTenRealSeconds) {
  Score& s = make_score();
  advance(5.0);
  s.slow();
  const float started = engine.clock().level_time();
  s.DoubleShoot();
  engine::Animator& anim = *s.anim;

  EXPECT_TRUE(s.db);
  EXPECT_TRUE(muzzle->active_self());
  // The turn is relative: double shooting adds 10 degrees, and its end takes 10 off again.
  EXPECT_EQ(turret->transform().rotation(), 10.0f);
  EXPECT_EQ(text_of(s.dbno), "1");
  EXPECT_FALSE(s.bd->interactable());
  EXPECT_TRUE(same(s.dbp->color, kPressed));
  EXPECT_TRUE(anim.get_bool(names::anim::kFadeIn));
  EXPECT_FALSE(anim.get_bool(names::anim::kFadeOut));

  // Just past nine seconds the fade has changed from in to out, while the second muzzle keeps
  // firing until ten.
  advance(9.05);
  EXPECT_FALSE(anim.get_bool(names::anim::kFadeIn));
  EXPECT_TRUE(anim.get_bool(names::anim::kFadeOut));
  EXPECT_TRUE(s.db);

  // 9.05 + 1.0 makes 10.05 s of real time, which at 0.4 is 4.02 s of level time; this is where the
  // extra 0.02 below comes from.
  advance(1.0);
  EXPECT_FALSE(anim.get_bool(names::anim::kFadeIn));
  EXPECT_FALSE(anim.get_bool(names::anim::kFadeOut));
  EXPECT_FALSE(s.db);
  EXPECT_FALSE(muzzle->active_self());
  EXPECT_EQ(turret->transform().rotation(), 0.0f);
  EXPECT_TRUE(s.bd->interactable());
  EXPECT_TRUE(same(s.dbp->color, engine::Color::white()));
  // Ten real seconds at 0.4 are four of level time.
  EXPECT_NEAR(engine.clock().level_time() - started, 4.0f + 0.02f, 0.03f);
  EXPECT_EQ(engine.clock().time_scale(), 0.4f);  // slow motion still has 10 s to go
}

TEST_F(ScoreTest, DoubleShootSwitchedOffByHandStillGetsItsTimedEnd) {
  Score& s = make_score();
  frame();
  s.DoubleShoot();
  // The button is disabled by now, but a direct call still gets through: it switches firing off
  // and takes the 10 degrees back without spending another use.
  s.DoubleShoot();
  EXPECT_FALSE(s.db);
  EXPECT_FALSE(muzzle->active_self());
  EXPECT_EQ(turret->transform().rotation(), 0.0f);
  EXPECT_FALSE(s.bd->interactable());
  EXPECT_EQ(text_of(s.dbno), "1");  // the use stays spent
  advance(10.1);
  EXPECT_TRUE(s.bd->interactable());
  // The timed end takes off its 10 degrees regardless of the earlier switch-off, so a turret
  // already back at 0 finishes at -10.
  EXPECT_EQ(turret->transform().rotation(), -10.0f);
}

TEST_F(ScoreTest, ThePitchFadesUnderThePauseMenuAndComesBackAfterIt) {
  make_score();
  frame();
  menu->set_active(true);
  engine.clock().set_time_scale(0.0f);  // the pause menu freezes the game
  int frames = 0;
  // The cap ends the loop even if the music never stops, and the frame count checks below then
  // fail.
  while (music->is_playing() && frames < 100) {
    frame();
    ++frames;
  }
  // 2 x one physics step (0.02 s) per frame: 25 frames from 1 to 0, give or
  // take one for rounding.
  EXPECT_GE(frames, 25);
  EXPECT_LE(frames, 26);
  EXPECT_LE(music->pitch(), 0.0f);

  // The last step down may go slightly below zero, so the rise is measured from the value reached
  // and not from 0.
  const float low = music->pitch();
  menu->set_active(false);
  advance(0.25);
  // At 2 per second, 0.25 s raises the pitch by 0.5, although the clock's scale is still zero.
  EXPECT_NEAR(music->pitch(), low + 0.5f, 1e-3f);
  EXPECT_FALSE(music->is_playing());  // the pause menu's resume restarts it, not this
  advance(1.0);
  // Another second at that rate would go well beyond 1, so this checks that the rise stops exactly
  // there.
  EXPECT_EQ(music->pitch(), 1.0f);
}

}  // namespace
