// Keyboard and controller focus: arrows and the d-pad walk the topmost open
// screen's buttons, Enter / A press the focused one, Escape / B its way back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/scene/components.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::Key;
using engine::PadButton;
using testing::ElementsAre;

// Drives the focus through the engine's real input path: key() and pad() feed presses in,
// focused() reads the result by name, and the buttons' handlers log to the fixture's events.
// Button positions decide where an arrow leads, with y growing upwards.
class FocusTest : public testing_support::UIFixture {
 protected:
  // The press and the release each get a frame of their own, so the UI sees the key held for one
  // frame. OnePress::instant() covers the case where both fall in one.
  void key(Key k) {
    engine.input().key_down(k);
    frame();
    engine.input().key_up(k);
    frame();
  }
  void pad(PadButton b) {
    engine.input().pad_button(b, true);
    frame();
    engine.input().pad_button(b, false);
    frame();
  }
  // The method is const, which makes engine const too; the cast is there to call ui(). No focus
  // reads as an empty name, so a test can compare against "" without a null check.
  std::string focused() const {
    auto* b = const_cast<engine::Engine&>(engine).ui().focused_button();
    return b ? b->object().name() : "";
  }
};

TEST_F(FocusTest, ArrowsAndPadWalkTheScreenAndEnterPressesTheFocusedControl) {
  engine::GameObject& menu = element("menu", canvas, {}, {1080, 1920}).object();
  auto& play = button("play", menu, {0, 200});
  button("scores", menu, {0, 0});
  button("left", menu, {-300, -200});
  button("right", menu, {300, -200});
  auto& scope = menu.add<engine::FocusScope>();
  scope.first = play;
  frame();
  EXPECT_EQ(focused(), "play");
  key(Key::Down);
  EXPECT_EQ(focused(), "scores");
  pad(PadButton::DpadDown);
  // From scores at (0, 0) the buttons left and right are equally far down and to the side, so
  // either may win. The Right key that follows ends on right in both cases.
  EXPECT_TRUE(focused() == "left" || focused() == "right");
  key(Key::Right);
  EXPECT_EQ(focused(), "right");
  key(Key::Right);
  EXPECT_EQ(focused(), "right") << "nothing further right: the focus stays";
  key(Key::Up);
  EXPECT_EQ(focused(), "scores");
  events.clear();
  key(Key::Enter);
  pad(PadButton::South);
  // Enter and the pad's South button each give the complete sequence a pointer press would: down,
  // up, click.
  EXPECT_THAT(events, ElementsAre("scores.down", "scores.up", "scores.click", "scores.down",
                                  "scores.up", "scores.click"));
}

TEST_F(FocusTest, ASliderKeepsLeftAndRightButUpAndDownStillMoveOn) {
  engine::GameObject& menu = element("menu", canvas, {}, {1080, 1920}).object();
  auto& slider = button("slider", menu, {0, 200});
  slider.takes_left_right = true;
  // This button sits at the slider's own height, 300 to the right, so a Right key that moved the
  // focus would land here and fail the check below.
  button("beside", menu, {300, 200});
  button("below", menu, {0, 0});
  menu.add<engine::FocusScope>().first = slider;
  frame();
  key(Key::Right);
  pad(PadButton::DpadLeft);
  EXPECT_EQ(focused(), "slider") << "its own keys: the slider steps, the focus stays";
  key(Key::Down);
  EXPECT_EQ(focused(), "below");
}

TEST_F(FocusTest, OnlyTheTopmostOpenScreenHearsTheKeysAndBackPressesItsWayBack) {
  engine::GameObject& menu = element("menu", canvas, {}, {1080, 1920}).object();
  auto& play = button("play", menu, {0, 200});
  menu.add<engine::FocusScope>().first = play;
  engine::GameObject& top = make_canvas("popup", 1);
  auto& dim = element("dim", top, {}, {1080, 1920});
  dim.blocks_pointer = true;
  auto& ok = button("ok", dim.object(), {0, 0});
  auto& close = button("close", dim.object(), {0, -300});
  auto& popup = dim.object().add<engine::FocusScope>();
  popup.first = ok;
  popup.back = close;
  frame();
  EXPECT_EQ(focused(), "ok");
  events.clear();
  // From ok at y 0 the only button higher up is play at y 200, on the lower canvas; close is below
  // at -300. A focus that moved would have left the popup.
  key(Key::Up);
  EXPECT_EQ(focused(), "ok") << "play lies under the popup: out of reach";
  key(Key::Escape);
  pad(PadButton::East);
  // The way back is clicked without a down or an up, unlike the focused button under Enter. This
  // close has no handler that hides the popup, so both presses find it still open.
  EXPECT_THAT(events, ElementsAre("close.click", "close.click"));

  top.set_active(false);
  frame();
  EXPECT_EQ(focused(), "play") << "the screen below takes the focus back";
  menu.set_active(false);
  frame();
  EXPECT_EQ(focused(), "") << "no screen that opts in: no focus";
}

TEST_F(FocusTest, AnimatorBooleanEasesAPanelInAndOutInRealTime) {
  engine::GameObject& holder = engine.world().create("holder");
  auto& animator = holder.add<engine::Animator>();
  auto& panel = element("panel", canvas);
  auto& tween = holder.add<engine::AnimatorTween>();
  tween.animator = animator;
  tween.parameter = "option";
  tween.target = panel.object();
  tween.seconds = 0.5f;
  // In each pose the first value is the panel's position and the last its alpha, as the checks
  // below show; the middle value is the same in both, so it does not change here.
  tween.off = {{0, -200}, 1.0f, 0.0f};
  tween.on = {{0, 0}, 1.0f, 1.0f};
  frame();
  EXPECT_FALSE(panel.object().active_self()) << "hidden while off";
  // With game time stopped, the tween can only advance if it runs on real time.
  engine.clock().set_time_scale(0.0f);
  animator.set_bool("option", true);
  // Halfway through the 0.5 seconds. The bounds are loose because the easing curve need not give
  // exactly half the alpha.
  advance(0.25);
  EXPECT_TRUE(panel.object().active_self());
  EXPECT_GT(panel.alpha, 0.3f);
  EXPECT_LT(panel.alpha, 1.0f);
  // 0.25 + 0.3 = 0.55 seconds, past the tween's 0.5, so the panel must rest exactly on its end
  // pose.
  advance(0.3);
  EXPECT_FLOAT_EQ(panel.alpha, 1.0f);
  EXPECT_FLOAT_EQ(panel.anchored_position.y, 0.0f);
  animator.set_bool("option", false);
  advance(0.6);
  // The panel is hidden again once the way out has finished, and is left at the off position.
  EXPECT_FALSE(panel.object().active_self());
  EXPECT_FLOAT_EQ(panel.anchored_position.y, -200.0f);
}

}  // namespace

namespace {

// Adds a tap whose press and release both arrive before the UI has run a frame.
class OnePress : public FocusTest {
 protected:
  void instant(Key k) {
    engine.input().key_down(k);
    engine.input().key_up(k);
    frame();
  }
};

// A pause control and its menu's resume answer the same key: a press and a
// release within one frame open the menu and leave it open, every time.
TEST_F(OnePress, AKeyTappedWithinOneFrameIsOnePressEvenWhenItOpensAScreen) {
  engine.input().bind("pause", {Key::Escape}, {PadButton::Start});
  engine::GameObject& game = element("game", canvas, {}, {1080, 1920}).object();
  auto& pause = button("pause", game, {0, 800});
  pause.action = "pause";
  engine::GameObject& menu_canvas = make_canvas("menu_canvas", 1);
  engine::GameObject& menu = element("menu", menu_canvas, {}, {1080, 1920}).object();
  menu.set_active(false);
  auto& resume = button("resume", menu, {0, 0});
  resume.action = "pause";
  auto& scope = menu.add<engine::FocusScope>();
  scope.first = resume;
  // Escape can reach resume by two routes, as the bound action and as the scope's way back. One
  // tap still has to count as one click.
  scope.back = resume;
  engine::ObjectRef menu_ref = menu, game_ref = game;
  pause.on_click.push_back([menu_ref, game_ref] {
    menu_ref->set_active(true);
    game_ref->set_active(false);
  });
  resume.on_click.push_back([menu_ref, game_ref] {
    menu_ref->set_active(false);
    game_ref->set_active(true);
  });
  frame();
  // If one tap were taken twice, the menu would open and close at once and the first check would
  // fail. Repeating the round shows that no state left by one tap spoils the next.
  for (int round = 0; round < 5; ++round) {
    instant(Key::Escape);
    EXPECT_TRUE(menu.active()) << "round " << round << ": the press opened the menu only";
    instant(Key::Escape);
    EXPECT_FALSE(menu.active()) << "round " << round << ": and the next closed it only";
    EXPECT_TRUE(game.active());
  }
  // Each click hides the button that was just pressed, so neither may be left marked as held.
  EXPECT_FALSE(pause.pressed());
  EXPECT_FALSE(resume.pressed());
}

// Back from a screen, the focus is on the control the player came from.
TEST_F(OnePress, BackFromAScreenFocusesTheControlItWasOpenedFrom) {
  engine::GameObject& main = element("main", canvas, {}, {1080, 1920}).object();
  auto& play = button("play", main, {0, 200});
  auto& options = button("options", main, {0, -200});
  auto& main_scope = main.add<engine::FocusScope>();
  // The first control differs from the one that opens the panel, so restoring the focus cannot be
  // confused with starting the screen afresh.
  main_scope.first = play;
  engine::GameObject& top = make_canvas("top", 1);
  engine::GameObject& panel = element("panel", top, {}, {1080, 1920}).object();
  panel.set_active(false);
  auto& close = button("close", panel, {0, 0});
  auto& scope = panel.add<engine::FocusScope>();
  scope.first = close;
  scope.back = close;
  engine::ObjectRef p = panel;
  options.on_click.push_back([p] { p->set_active(true); });
  close.on_click.push_back([p] { p->set_active(false); });
  frame();
  key(Key::Down);
  ASSERT_EQ(focused(), "options");
  key(Key::Enter);
  EXPECT_EQ(focused(), "close");
  key(Key::Escape);
  frame();
  EXPECT_EQ(focused(), "options") << "not the screen's first control, play";
}

}  // namespace
