/*
 * Feeds key, pad and text events into an Input by hand and checks what the queries answer within a
 * frame and after it. Events set a held state and a one-frame edge; end_frame() drops the edges
 * and keeps what is held, so each test calls it wherever a new frame should begin. Axes and
 * actions are names bound to keys, buttons or a stick, and are read from that same state. The last
 * test leaves the clearing to the engine's frame loop instead of calling end_frame() itself.
 */
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

namespace {

using engine::AxisBinding;
using engine::Input;
using engine::Key;
using engine::PadAxis;
using engine::PadButton;

// Keys, d-pad and left stick on one axis, the way a game binds turning.
const AxisBinding kHorizontal{.negative = {Key::A, Key::Left},
                              .positive = {Key::D, Key::Right},
                              .pad_negative = {PadButton::DpadLeft},
                              .pad_positive = {PadButton::DpadRight},
                              .stick = PadAxis::LeftX};

TEST(InputTest, KeyEdgesLastOneFrame) {
  Input in;
  in.key_down(Key::Space);
  EXPECT_TRUE(in.pressed(Key::Space));
  EXPECT_TRUE(in.held(Key::Space));
  EXPECT_FALSE(in.released(Key::Space));
  in.end_frame();

  in.key_down(Key::Space);  // the platform's key repeat is not a new press
  EXPECT_FALSE(in.pressed(Key::Space));
  EXPECT_TRUE(in.held(Key::Space));
  in.end_frame();

  // The release edge needs the key to have been held: this up reports one, while the second up
  // below, with the key already up, does not.
  in.key_up(Key::Space);
  EXPECT_FALSE(in.pressed(Key::Space));
  EXPECT_FALSE(in.held(Key::Space));
  EXPECT_TRUE(in.released(Key::Space));
  in.end_frame();
  EXPECT_FALSE(in.released(Key::Space));
  in.key_up(Key::Space);  // a stray up is no release
  EXPECT_FALSE(in.released(Key::Space));
}

// Both edges are kept although the key is up again by the time it is read. A tap shorter than a
// frame would be lost to code that looked at held() alone.
TEST(InputTest, PressAndReleaseInOneFrameStillReadsPressed) {
  Input in;
  in.key_down(Key::R);
  in.key_up(Key::R);
  EXPECT_TRUE(in.pressed(Key::R));
  EXPECT_TRUE(in.released(Key::R));
  in.end_frame();
  EXPECT_FALSE(in.pressed(Key::R));
  EXPECT_FALSE(in.held(Key::R));
  EXPECT_FALSE(in.released(Key::R));
}

// One call carries both directions in its bool, and the edges follow the same rule as the keys:
// pressed lasts until end_frame(), held until the false arrives.
TEST(InputTest, PadButtonEdges) {
  Input in;
  in.pad_button(PadButton::South, true);
  EXPECT_TRUE(in.pad_pressed(PadButton::South));
  in.end_frame();
  EXPECT_FALSE(in.pad_pressed(PadButton::South));
  EXPECT_TRUE(in.pad_held(PadButton::South));
  in.pad_button(PadButton::South, false);
  EXPECT_TRUE(in.pad_released(PadButton::South));
}

// Each side of the axis counts once, as -1 or +1, and the sides are summed. The stick counts as a
// full side once past its dead zone: 0.5 reads 1, 0.2 reads 0.
TEST(InputTest, BoundAxisIsRaw) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*feed)(Input&);
    float expected;
  };
  const Case cases[] = {
      {"nothing", [](Input&) {}, 0.0f},
      {"D", [](Input& in) { in.key_down(Key::D); }, 1.0f},
      {"A", [](Input& in) { in.key_down(Key::A); }, -1.0f},
      {"right arrow", [](Input& in) { in.key_down(Key::Right); }, 1.0f},
      {"left arrow", [](Input& in) { in.key_down(Key::Left); }, -1.0f},
      {"A and D",
       [](Input& in) {
         // -1 and +1 cancel out to 0; the later key does not win.
         in.key_down(Key::A);
         in.key_down(Key::D);
       },
       0.0f},
      {"D and right arrow",
       [](Input& in) {
         // Two keys on the same side still read 1, not 2.
         in.key_down(Key::D);
         in.key_down(Key::Right);
       },
       1.0f},
      {"d-pad right", [](Input& in) { in.pad_button(PadButton::DpadRight, true); }, 1.0f},
      {"d-pad left", [](Input& in) { in.pad_button(PadButton::DpadLeft, true); }, -1.0f},
      {"stick half right", [](Input& in) { in.pad_axis(PadAxis::LeftX, 0.5f); }, 1.0f},
      {"stick full left", [](Input& in) { in.pad_axis(PadAxis::LeftX, -1.0f); }, -1.0f},
      {"stick in dead zone", [](Input& in) { in.pad_axis(PadAxis::LeftX, 0.2f); }, 0.0f},
      {"stick left, D",
       [](Input& in) {
         // -0.9 counts as a full -1, so D's +1 brings the sum to exactly 0 and not to 0.1.
         in.pad_axis(PadAxis::LeftX, -0.9f);
         in.key_down(Key::D);
       },
       0.0f},
  };
  for (const Case& c : cases) {
    // A new Input for each case, so nothing held by one row leaks into the next.
    Input in;
    in.bind_axis("Horizontal", kHorizontal);
    c.feed(in);
    EXPECT_EQ(in.axis_raw("Horizontal"), c.expected) << c.name;
    // "Vertical" is not bound here, and an unbound axis reads 0.
    EXPECT_EQ(in.axis_raw("Vertical"), 0.0f) << c.name;
    in.end_frame();
    // The axis follows what is held and not the edges, so ending the frame leaves it unchanged.
    EXPECT_EQ(in.axis_raw("Horizontal"), c.expected) << c.name << ", next frame";
  }
  Input in;
  in.bind_axis("Horizontal", kHorizontal);
  in.key_down(Key::D);
  in.end_frame();
  in.key_up(Key::D);
  EXPECT_EQ(in.axis_raw("Horizontal"), 0.0f) << "released";
}

TEST(InputTest, AxesReadOnlyWhatIsBoundToThem) {
  Input in;
  in.key_down(Key::D);
  in.pad_axis(PadAxis::LeftY, 1.0f);
  EXPECT_EQ(in.axis_raw("Horizontal"), 0.0f) << "nothing is bound by default";

  // D went down before this binding existed and still counts: a binding is looked up against the
  // current state when the axis is read.
  in.bind_axis("Horizontal", kHorizontal);
  in.bind_axis("Vertical", {.negative = {Key::S}, .positive = {Key::W}, .stick = PadAxis::LeftY});
  EXPECT_EQ(in.axis_raw("Horizontal"), 1.0f);
  EXPECT_EQ(in.axis_raw("Vertical"), 1.0f) << "its own stick, not the other axis's keys";

  // D is still held, so a binding that added to the old one would read 1 here.
  in.bind_axis("Horizontal", {.negative = {Key::J}, .positive = {Key::L}});
  EXPECT_EQ(in.axis_raw("Horizontal"), 0.0f) << "binding again replaces the keys";
  in.key_down(Key::J);
  EXPECT_EQ(in.axis_raw("Horizontal"), -1.0f);
}

TEST(InputTest, DevKeysActOnlyWhenEnabled) {
  Input in;
  in.key_down(Key::R);
  EXPECT_FALSE(in.dev_pressed(Key::R));
  EXPECT_FALSE(in.dev_held(Key::R));
  EXPECT_TRUE(in.pressed(Key::R));
  // The press from before the switch is still this frame's edge, as end_frame() has not run, so it
  // shows up at once.
  in.set_dev_keys(true);
  EXPECT_TRUE(in.dev_pressed(Key::R));
  EXPECT_TRUE(in.dev_held(Key::R));
}

TEST(InputTest, ActionsReadTheirKeysAndButtons) {
  Input in;
  in.bind("fire", {Key::Space, Key::W}, {PadButton::South});
  EXPECT_FALSE(in.action_pressed("fire"));
  // An unknown action name reads as not pressed.
  EXPECT_FALSE(in.action_pressed("unbound"));
  in.key_down(Key::W);
  EXPECT_TRUE(in.action_pressed("fire"));
  in.end_frame();
  // W alone gives the action's release; Space and South, bound to it too, were not touched.
  in.key_up(Key::W);
  EXPECT_TRUE(in.action_released("fire"));
  in.end_frame();
  in.pad_button(PadButton::South, true);
  EXPECT_TRUE(in.action_pressed("fire"));
}

TEST(InputTest, ReleaseAllReleasesWhatWasHeld) {
  Input in;
  in.bind_axis("Horizontal", kHorizontal);
  in.key_down(Key::A);
  in.pad_button(PadButton::DpadRight, true);
  in.pad_axis(PadAxis::LeftX, 1.0f);
  in.end_frame();
  // A, the d-pad and the stick each move the axis on their own, so it reads 0 below only if keys,
  // buttons and sticks are all let go. D was not held and gets no release edge.
  in.release_all();
  EXPECT_TRUE(in.released(Key::A));
  EXPECT_FALSE(in.released(Key::D));
  EXPECT_EQ(in.axis_raw("Horizontal"), 0.0f);
}

TEST(InputTest, KeyNamesRoundTrip) {
  // The cast relies on the keys being numbered from 0 to kKeyCount - 1 without gaps. Two keys
  // sharing a name would fail here, since a name leads back to one key.
  for (int i = 0; i < engine::kKeyCount; ++i) {
    const Key k = static_cast<Key>(i);
    EXPECT_EQ(engine::key_from_name(engine::key_name(k)), k) << engine::key_name(k);
  }
  // Key names are matched without regard to case and accept other spellings; an unknown name gives
  // nullopt and not some default key.
  EXPECT_EQ(engine::key_from_name("esc"), Key::Escape);
  EXPECT_EQ(engine::key_from_name("RETURN"), Key::Enter);
  EXPECT_EQ(engine::key_from_name("space"), Key::Space);
  EXPECT_EQ(engine::key_from_name("nope"), std::nullopt);
  for (int i = 0; i < engine::kPadButtonCount; ++i) {
    const auto b = static_cast<engine::PadButton>(i);
    EXPECT_EQ(engine::pad_button_from_name(engine::pad_button_name(b)), b)
        << engine::pad_button_name(b);
  }
  EXPECT_EQ(engine::pad_button_from_name("rb"), std::nullopt) << "exact case, as the pad prints it";
}

// The frame loop clears the edges once the frame is over.
class InputFrameTest : public testing_support::EngineFixture {};

TEST_F(InputFrameTest, EdgesAreClearedAtTheEndOfTheFrame) {
  // The events go in before frame() runs, so they belong to the frame whose end must clear them.
  // Escape gets no key_up and therefore stays held.
  engine.input().key_down(Key::Escape);
  engine.input().text("abc");
  frame();
  EXPECT_FALSE(engine.input().pressed(Key::Escape));
  EXPECT_TRUE(engine.input().held(Key::Escape));
  EXPECT_TRUE(engine.input().typed_text().empty());
  EXPECT_TRUE(engine.input().pointer_events().empty());
}

}  // namespace
