/*
 * Feeds SDL events to an SdlEventPump and checks what the engine's input then reports. The
 * controller tests attach a virtual joystick and go through SDL's own queue, so attaching,
 * pressing or detaching shows in the input only after a drain. The last test builds its key, mouse
 * and window events by hand and passes them straight to the pump.
 */
#include "engine/platform/sdl_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/clock.h"
#include "engine/input/input.h"
#include "engine/runtime/engine.h"

namespace {

// A controller plugged in and pulled out mid-run, through SDL's virtual
// joystick, seen by the pump as the real ones are.
struct PadFixture : ::testing::Test {
  // Declaration order matters: the engine is built on the time source, and the pump on the engine
  // and the rumble, so each must come after what it is built from.
  engine::VirtualTimeSource time;
  engine::Engine eng{time};
  engine::ControllerRumble rumble;
  engine::SdlEventPump pump{eng, rumble};
  std::vector<std::string> changes;

  void SetUp() override {
    // SDL drops joystick presses while the program has no focused window unless this hint is set,
    // and no window is opened here.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    pump.on_controller = [this](bool added, const std::string& name) {
      changes.push_back((added ? "+" : "-") + name);
    };
    pump.start_controllers({});
  }

  // Returns SDL's device index, negative on failure, which the tests take as a reason to skip. The
  // index is not the instance id that the lookup and the removal event use.
  int attach() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Test Pad";
    return SDL_JoystickAttachVirtualEx(&d);
  }

  void drain() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) pump.handle(e);
  }
};

TEST_F(PadFixture, PluggedInAndPulledOutMidRun) {
  const int index = attach();
  if (index < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
  drain();
  ASSERT_TRUE(pump.has_controller());
  ASSERT_EQ(changes, std::vector<std::string>{"+Test Pad"});
  EXPECT_EQ(eng.input().pad_change(), 1);
  EXPECT_EQ(eng.input().pad_change_name(), "Test Pad");

  // A button held on the controller reaches the input...
  SDL_Joystick* joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  // SDL finds by instance id only joysticks that are open, so a non-null result also shows that
  // the pump opened the pad.
  ASSERT_NE(joy, nullptr);
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
  // Setting a virtual button only records it; the update turns it into an event for the queue.
  SDL_JoystickUpdate();
  drain();
  EXPECT_TRUE(eng.input().pad_held(engine::PadButton::South));

  // ...and a controller pulled out leaves nothing held.
  SDL_JoystickDetachVirtual(index);
  drain();
  EXPECT_FALSE(pump.has_controller());
  EXPECT_FALSE(eng.input().pad_held(engine::PadButton::South));
  EXPECT_EQ(changes, (std::vector<std::string>{"+Test Pad", "-Test Pad"}));
  EXPECT_EQ(eng.input().pad_change(), -1);
  EXPECT_FALSE(rumble.has_vibrator());
}

TEST_F(PadFixture, ARemovalOfAnUnknownDeviceKeepsTheController) {
  if (attach() < 0) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
  drain();
  ASSERT_TRUE(pump.has_controller());
  SDL_Event e{};
  e.type = SDL_CONTROLLERDEVICEREMOVED;
  // A removal event carries an instance id, not a device index, so the pump has to compare it with
  // its own pad's id before letting go.
  e.cdevice.which = 987654;
  pump.handle(e);
  EXPECT_TRUE(pump.has_controller());
  SDL_JoystickDetachVirtual(0);
  drain();
  EXPECT_FALSE(pump.has_controller());
}

// The window's own keys and a high-DPI window: two drawable pixels a point.
TEST(SdlEventPump, WindowKeysStayOutOfTheGameAndPointersMapToDrawablePixels) {
  engine::VirtualTimeSource time;
  engine::Engine eng{time};
  engine::ControllerRumble rumble;
  engine::SdlEventPump pump{eng, rumble};
  int toggles = 0;
  pump.toggle_fullscreen = [&] { ++toggles; };
  pump.output_size = [] { return engine::Vec2{1080, 1920}; };
  pump.window_size = [] { return engine::Vec2{540, 960}; };
  int window_events = 0;
  pump.on_window_event = [&](const SDL_Event&) { ++window_events; };

  auto key = [&](SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    pump.handle(e);
  };
  key(SDLK_RETURN, KMOD_LALT);
  EXPECT_EQ(toggles, 1);
  EXPECT_FALSE(eng.input().pressed(engine::Key::Enter)) << "Alt+Enter would revive";
  key(SDLK_F11, KMOD_NONE);
  EXPECT_EQ(toggles, 2);
  key(SDLK_RETURN, KMOD_NONE);
  EXPECT_EQ(toggles, 2);
  EXPECT_TRUE(eng.input().pressed(engine::Key::Enter));

  SDL_Event click{};
  // The output is 1080 wide for a window of 540, a factor of 2, so the click at (100, 300) must
  // arrive as (200, 600).
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = 100;
  click.button.y = 300;
  pump.handle(click);
  ASSERT_EQ(eng.input().pointer_events().size(), 1u);
  EXPECT_EQ(eng.input().pointer_events()[0].pixel.x, 200.0f);
  EXPECT_EQ(eng.input().pointer_events()[0].pixel.y, 600.0f);

  SDL_Event moved{};
  moved.type = SDL_WINDOWEVENT;
  moved.window.event = SDL_WINDOWEVENT_MOVED;
  pump.handle(moved);
  EXPECT_EQ(window_events, 1);
}

}  // namespace
