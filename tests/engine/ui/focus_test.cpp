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

class FocusTest : public testing_support::UIFixture {
 protected:
  // Press and release get a frame each, so every call is one complete key stroke and leaves
  // nothing held for the next.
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
  // The cast lets a const helper call ui(). An empty string stands for no focused button.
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
  // The scope's first control gets the focus when a frame runs, before any key is pressed.
  frame();
  EXPECT_EQ(focused(), "play");
  key(Key::Down);
  EXPECT_EQ(focused(), "scores");
  pad(PadButton::DpadDown);
  // Both lower buttons are 200 below and 300 to the side of "scores", so either is a valid choice.
  // The next Right ends on "right" from both: it moves there from "left" and stays put if already
  // there.
  EXPECT_TRUE(focused() == "left" || focused() == "right");
  key(Key::Right);
  EXPECT_EQ(focused(), "right");
  key(Key::Right);
  EXPECT_EQ(focused(), "right") << "nothing further right: the focus stays";
  key(Key::Up);
  EXPECT_EQ(focused(), "scores");
  events.clear();
  // Enter and the pad's South button each produce the full down, up and click, just as a pointer
  // would.
  key(Key::Enter);
  pad(PadButton::South);
  EXPECT_THAT(events, ElementsAre("scores.down", "scores.up", "scores.click", "scores.down",
                                  "scores.up", "scores.click"));
}

// Two focus scopes are open at once, the menu's on canvas order 0 and the popup's on order 1.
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
  // "play" at y 200 lies straight above "ok" at y 0, so Up would reach it if the search were not
  // confined to the popup.
  key(Key::Up);
  EXPECT_EQ(focused(), "ok") << "play lies under the popup: out of reach";
  // Going back gives a click alone, with no down or up, unlike pressing the focused control.
  key(Key::Escape);
  pad(PadButton::East);
  EXPECT_THAT(events, ElementsAre("close.click", "close.click"));

  top.set_active(false);
  frame();
  EXPECT_EQ(focused(), "play") << "the screen below takes the focus back";
  // The menu holds the last active scope, so hiding it leaves nothing to focus.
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
  // Switched off, the panel rests 200 units lower with alpha 0; switched on, it sits at its place
  // with alpha 1.
  tween.off = {{0, -200}, 1.0f, 0.0f};
  tween.on = {{0, 0}, 1.0f, 1.0f};
  frame();
  EXPECT_FALSE(panel.object().active_self()) << "hidden while off";
  // Game time stands still from here on, so the panel can move only if the tween follows real
  // time.
  engine.clock().set_time_scale(0.0f);
  animator.set_bool("option", true);
  // Half of the 0.5 s has passed. The bounds on alpha are loose so that the test does not fix the
  // easing curve.
  advance(0.25);
  EXPECT_TRUE(panel.object().active_self());
  EXPECT_GT(panel.alpha, 0.3f);
  EXPECT_LT(panel.alpha, 1.0f);
  // 0.25 + 0.3 = 0.55 s exceeds the 0.5 s duration, so the end values must be reached exactly and
  // not overshot.
  advance(0.3);
  EXPECT_FLOAT_EQ(panel.alpha, 1.0f);
  EXPECT_FLOAT_EQ(panel.anchored_position.y, 0.0f);
  animator.set_bool("option", false);
  // The way back also takes 0.5 s, and the panel is inactive once it is over.
  advance(0.6);
  EXPECT_FALSE(panel.object().active_self());
  EXPECT_FLOAT_EQ(panel.anchored_position.y, -200.0f);
}

}  // namespace
