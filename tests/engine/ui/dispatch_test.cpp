/*
 * Checks which button hears a pointer or a bound key, and in what order. Each test places buttons
 * through the fixture, queues input and runs a frame to have it dispatched. The buttons append
 * their down, up and click to the shared `events` list, so comparing the whole list also proves
 * that no other button heard anything. Canvas units equal pixels here, so kCentre hits a button
 * left at its default position.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::Key;
using engine::Vec2;
using testing::ElementsAre;

class DispatchTest : public testing_support::UIFixture {};

TEST_F(DispatchTest, TapClicksTheTopmostButtonOnly) {
  button("under", canvas);
  button("over", canvas);  // drawn later, so on top
  tap(kCentre);
  EXPECT_THAT(events, ElementsAre("over.down", "over.up", "over.click"));
}

// The popup's order 5 beats the fixture canvas's 0, although creation order alone would favour the
// game button.
TEST_F(DispatchTest, HigherCanvasOrderIsOnTop) {
  engine::GameObject& popup = make_canvas("popup", 5);
  button("popup_button", popup);
  button("game_button", canvas);  // made later, but on the lower canvas
  tap(kCentre);
  EXPECT_THAT(events, ElementsAre("popup_button.down", "popup_button.up", "popup_button.click"));
}

// The panel has no button of its own: it takes the tap and nothing comes of it.
TEST_F(DispatchTest, PanelThatBlocksThePointerSwallowsTheTap) {
  button("behind", canvas);
  engine::UIElement& panel = element("panel", canvas);
  panel.stretch = true;
  panel.blocks_pointer = true;
  tap(kCentre);
  EXPECT_TRUE(events.empty());
}

TEST_F(DispatchTest, DownAndUpAreSeparateFramesForHeldControls) {
  engine::Button& b = button("turn", canvas);
  down(0, kCentre);
  frame();
  EXPECT_TRUE(b.pressed());
  // Half a second of holding adds no event, so a held button does not repeat.
  advance(0.5);
  EXPECT_THAT(events, ElementsAre("turn.down"));
  up(0, kCentre);
  frame();
  EXPECT_FALSE(b.pressed());
  EXPECT_THAT(events, ElementsAre("turn.down", "turn.up", "turn.click"));
}

TEST_F(DispatchTest, ReleaseOutsideIsNoClick) {
  button("b", canvas);
  down(0, kCentre);
  frame();
  // The centred 200x100 button covers x 440 to 640 and y 910 to 1010, so this point is well
  // outside. The up still goes to the button that took the down, but without a click.
  up(0, {10, 10});
  frame();
  EXPECT_THAT(events, ElementsAre("b.down", "b.up"));
}

TEST_F(DispatchTest, TwoPointersOnTwoButtons) {
  engine::Button& left = button("left", canvas, {-300, 0});
  engine::Button& right = button("right", canvas, {300, 0});
  // The canvas centre is x 540, so offsets of -300 and +300 land at 240 and 840.
  const Vec2 left_px{240, 960}, right_px{840, 960};
  down(1, left_px);  // held
  frame();
  // A separate pointer id keeps this tap from releasing the button held by pointer 1.
  tap(right_px, 2);  // tapped meanwhile
  EXPECT_TRUE(left.pressed());
  EXPECT_FALSE(right.pressed());
  EXPECT_THAT(events, ElementsAre("left.down", "right.down", "right.up", "right.click"));
  up(1, left_px);
  frame();
  EXPECT_FALSE(left.pressed());
  EXPECT_THAT(events, ElementsAre("left.down", "right.down", "right.up", "right.click", "left.up",
                                  "left.click"));
}

TEST_F(DispatchTest, NonInteractableButtonGetsNothing) {
  engine::Button& b = button("b", canvas);
  b.set_interactable(false);
  tap(kCentre);
  // The direct calls skip hit testing, so the button itself has to refuse them.
  b.click();
  b.pointer_down();
  engine.input().bind("fire", {Key::Space});
  b.action = "fire";
  engine.input().key_down(Key::Space);
  frame();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(b.pressed());
}

// The release clears pressed(), but the button is disabled by then, so neither an up nor a click
// reaches the log.
TEST_F(DispatchTest, HeldButtonMadeNonInteractableStillGetsItsUp) {
  engine::Button& b = button("b", canvas);
  down(0, kCentre);
  frame();
  b.set_interactable(false);
  up(0, kCentre);
  frame();
  EXPECT_THAT(events, ElementsAre("b.down"));
  EXPECT_FALSE(b.pressed());
}

TEST_F(DispatchTest, HiddenButtonIsReleasedAndIgnored) {
  engine::Button& b = button("b", canvas);
  down(0, kCentre);
  frame();
  b.object().set_active(false);
  // No frame has run since the object was hidden: deactivation releases the button at once.
  EXPECT_FALSE(b.pressed());
  up(0, kCentre);
  frame();
  tap(kCentre);
  EXPECT_THAT(events, ElementsAre("b.down"));
}

TEST_F(DispatchTest, BoundActionsPressButtons) {
  engine.input().bind("fire", {Key::Space});
  engine::Button& b = button("fire", canvas);
  b.action = "fire";
  engine.input().key_down(Key::Space);
  frame();
  EXPECT_TRUE(b.pressed());
  EXPECT_THAT(events, ElementsAre("fire.down"));
  engine.input().key_up(Key::Space);
  frame();
  EXPECT_FALSE(b.pressed());
  EXPECT_THAT(events, ElementsAre("fire.down", "fire.up", "fire.click"));
}

// Press and release are both queued before the frame. Looking only at the key's state during the
// frame would miss the press altogether.
TEST_F(DispatchTest, KeyTappedWithinOneFrameClicksAndLeavesNothingHeld) {
  engine.input().bind("pause", {Key::Escape});
  engine::Button& b = button("pause", canvas);
  b.action = "pause";
  engine.input().key_down(Key::Escape);
  engine.input().key_up(Key::Escape);
  frame();
  EXPECT_FALSE(b.pressed());
  EXPECT_THAT(events, ElementsAre("pause.down", "pause.up", "pause.click"));
}

TEST_F(DispatchTest, KeysReachOnlyTheControlsOfTheTopmostScreen) {
  // The game's pause control and the open menu's resume control share the
  // "pause" action, and fire sits under the menu too: like a finger, the keys
  // reach only what the menu leaves uncovered, and the menu's own control.
  engine.input().bind("pause", {Key::Escape});
  engine.input().bind("fire", {Key::Space});
  // Pause and fire sit 600 units above and below the centre, clear of the resume button, so it is
  // the stretched backdrop that covers them.
  engine::Button& pause = button("pause", canvas, {300, 600});
  pause.action = "pause";
  engine::Button& fire = button("fire", canvas, {300, -600});
  fire.action = "fire";
  engine::GameObject& menu = make_canvas("menu", 5);
  engine::UIElement& backdrop = element("backdrop", menu);
  backdrop.stretch = true;
  backdrop.blocks_pointer = true;
  // As a child of the backdrop, resume is drawn over it and stays reachable.
  engine::Button& resume = button("resume", backdrop.object());
  resume.action = "pause";
  for (Key k : {Key::Escape, Key::Space}) {
    engine.input().key_down(k);
    engine.input().key_up(k);
    frame();
  }
  EXPECT_THAT(events, ElementsAre("resume.down", "resume.up", "resume.click"));
  // With the menu hidden, the same two keys reach the game's controls, which shows that the cover,
  // not the bindings, held them back.
  menu.set_active(false);
  events.clear();
  for (Key k : {Key::Escape, Key::Space}) {
    engine.input().key_down(k);
    engine.input().key_up(k);
    frame();
  }
  EXPECT_THAT(events, ElementsAre("pause.down", "pause.up", "pause.click", "fire.down", "fire.up",
                                  "fire.click"));
}

}  // namespace
