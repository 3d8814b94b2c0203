/*
 * Drains SDL's event queue and feeds each event to the engine's Input, to its focus and pause
 * calls, or to the callbacks the owner has set. Keys and pad buttons pass through mapping tables
 * that drop what has no counterpart, and pointer positions are scaled to renderer pixels. One
 * controller is open at a time, and its handle is shared with the rumble object, so opening and
 * closing must update both. The controller subsystems are started separately, by
 * start_controllers().
 */
#include "engine/platform/sdl_input.h"

#include <optional>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/runtime/engine.h"

namespace engine {

namespace {

// Letters and digits are mapped by offset, so Key::A onwards and Key::Num0 onwards must stay
// consecutive and in order: SDLK_c is SDLK_a + 2 and becomes the value two after Key::A. A key
// without a counterpart gives nullopt, and handle() then drops its press and its release alike.
std::optional<Key> map_key(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
  switch (k) {
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Enter;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_F11:
      return Key::F11;
    case SDLK_F3:
      return Key::F3;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_AC_BACK:
      return Key::Escape;  // Android's back key
    default:
      return std::nullopt;
  }
}

// SDL names the face buttons by the letters of an Xbox pad, while the engine names them by
// position, so A, the lowest one, is South. Buttons not listed give nullopt and are ignored.
std::optional<PadButton> map_pad(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      return PadButton::South;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButton::East;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButton::West;
    case SDL_CONTROLLER_BUTTON_Y:
      return PadButton::North;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return PadButton::DpadRight;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return PadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return PadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return PadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return PadButton::RightStick;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool ControllerRumble::has_vibrator() const {
  return controller_ && SDL_GameControllerHasRumble(controller_) == SDL_TRUE;
}

// Sets both motors for the given time; a new call replaces the rumble still running. A negative
// time is taken as 0, since converted to Uint32 a -1 would become 4294967295 ms.
void ControllerRumble::vibrate(int milliseconds) {
  if (!controller_) return;
  SDL_GameControllerRumble(controller_, 0xA000, 0xFFFF,
                           static_cast<Uint32>(milliseconds < 0 ? 0 : milliseconds));
}

void ControllerRumble::cancel() {
  if (controller_) SDL_GameControllerRumble(controller_, 0, 0, 0);
}

// The controller is closed before its subsystem shuts down. SDL counts subsystem starts, so the
// quit is made only to match a start that succeeded.
SdlEventPump::~SdlEventPump() {
  if (controller_) SDL_GameControllerClose(controller_);
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
}

// May be called again: started_ keeps the subsystems from being started twice, and a failed start
// leaves it false so that a later call can retry.
void SdlEventPump::start_controllers(const std::filesystem::path& mappings) {
  if (!started_) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
      log_error(std::string("Game controllers unavailable: ") + SDL_GetError());
      return;
    }
    started_ = true;
  }
  std::error_code ec;
  // The mappings go in before any controller is opened, because SDL_IsGameController() accepts
  // only joysticks that have a mapping. A missing file is passed over silently.
  if (!mappings.empty() && std::filesystem::is_regular_file(mappings, ec)) {
    const int added = SDL_GameControllerAddMappingsFromFile(mappings.string().c_str());
    if (added < 0)
      log_error("Controller mappings in " + mappings.string() + " unreadable: " + SDL_GetError());
    else
      log_info("Controller mappings: " + std::to_string(added) + " from " + mappings.string());
  }
  for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) open_controller(i);
}

void SdlEventPump::open_controller(int index) {
  // With a controller already open, further ones are ignored; this also absorbs the added event
  // SDL queues for a pad that start_controllers() has already opened.
  if (controller_ || !SDL_IsGameController(index)) return;
  controller_ = SDL_GameControllerOpen(index);
  rumble_.set_controller(controller_);
  if (!controller_) return;
  const char* n = SDL_GameControllerName(controller_);
  const std::string name = n ? n : "game controller";
  log_info("Game controller connected: " + name);
  engine_.input().pad_connection(true, name);
  if (on_controller) on_controller(true, name);
}

// Needs an open controller, which handle() checks first. The name is copied before the close, as
// SDL's string belongs to the handle.
void SdlEventPump::close_controller() {
  const char* n = SDL_GameControllerName(controller_);
  const std::string name = n ? n : "game controller";
  SDL_GameControllerClose(controller_);
  controller_ = nullptr;
  // Cleared before the input and the callback run, so a vibration they ask for cannot reach the
  // closed handle.
  rumble_.set_controller(nullptr);
  // Nothing stays held by a controller that is gone.
  engine_.input().release_all();
  log_info("Game controller disconnected: " + name);
  engine_.input().pad_connection(false, name);
  if (on_controller) on_controller(false, name);
  // Another one still plugged in takes over.
  for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i) open_controller(i);
}

Vec2 SdlEventPump::to_pixels(float x, float y) const {
  // Mouse coordinates are window points; on high-DPI screens the renderer
  // has more pixels than the window has points.
  const Vec2 out = output_size ? output_size() : Vec2{1, 1};
  const Vec2 win = window_size ? window_size() : out;
  // With 2160 output pixels across a window of 1080 points, x = 100 becomes 200. A window size of
  // zero, or neither callback set, leaves the coordinate as it is.
  return {win.x > 0 ? x * out.x / win.x : x, win.y > 0 ? y * out.y / win.y : y};
}

bool SdlEventPump::pump() {
  SDL_Event e;
  bool open = true;
  while (SDL_PollEvent(&e)) {
    // A quit does not stop the loop: the events queued behind it are still handled, and the result
    // stays false.
    if (!handle(e)) open = false;
  }
  return open;
}

bool SdlEventPump::handle(const SDL_Event& e) {
  Input& in = engine_.input();
  bool open = true;
  {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_KEYDOWN:
        // Repeats of a held key are dropped, so holding F11 toggles once; repeated typing still
        // arrives through SDL_TEXTINPUT.
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_F11 && toggle_fullscreen) toggle_fullscreen();
        // Alt+Enter is the window's, not the game's Enter (it would revive).
        if ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
            (e.key.keysym.mod & KMOD_ALT) != 0) {
          if (toggle_fullscreen) toggle_fullscreen();
          // Enter is swallowed even when no toggle callback is set.
          break;
        }
        if (auto k = map_key(e.key.keysym.sym)) in.key_down(*k);
        break;
      case SDL_KEYUP:
        if (auto k = map_key(e.key.keysym.sym)) in.key_up(*k);
        break;
      case SDL_TEXTINPUT:
        in.text(e.text.text);
        break;
      case SDL_MOUSEBUTTONDOWN:
        // SDL also makes mouse events out of touches; they are skipped because the finger events
        // below already report the same touch.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        in.pointer({PointerEvent::Kind::Down, 0,
                    to_pixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        in.pointer({PointerEvent::Kind::Up, 0,
                    to_pixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y))});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        const Vec2 out = output_size ? output_size() : Vec2{1, 1};
        // The mouse is pointer 0, so fingers start at 1. Only the low 16 bits of SDL's 64-bit id
        // are kept: finger 0 becomes 1 and 0x10003 becomes 4.
        const int id = 1 + static_cast<int>(e.tfinger.fingerId & 0xFFFF);
        const auto kind = e.type == SDL_FINGERDOWN ? PointerEvent::Kind::Down
                          : e.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                                   : PointerEvent::Kind::Move;
        // Finger positions are fractions of the window, not points, so they skip to_pixels(): 0.5
        // on a 1080 pixel wide output is 540.
        in.pointer({kind, id, {e.tfinger.x * out.x, e.tfinger.y * out.y}});
        break;
      }
      // Dragging (a list scrolled by hand) and the wheel.
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || (e.motion.state & SDL_BUTTON_LMASK) == 0) break;
        in.pointer({PointerEvent::Kind::Move, 0,
                    to_pixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
        break;
      case SDL_MOUSEWHEEL:
        in.wheel(e.wheel.preciseY);
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // For an added device, which is a device index; for a removed one it is an instance id,
        // hence the different comparison below.
        open_controller(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (controller_ &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_)) == e.cdevice.which)
          close_controller();
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (auto b = map_pad(e.cbutton.button))
          in.pad_button(*b, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
          in.pad_axis(PadAxis::LeftX, static_cast<float>(e.caxis.value) / 32767.0f);
        else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
          in.pad_axis(PadAxis::LeftY, static_cast<float>(e.caxis.value) / 32767.0f);
        break;
      case SDL_WINDOWEVENT:
        if (on_window_event) on_window_event(e);
        switch (e.window.event) {
          case SDL_WINDOWEVENT_FOCUS_LOST:
            engine_.application_focus(false);
            [[fallthrough]];
          case SDL_WINDOWEVENT_HIDDEN:  // a browser tab in the background, too
          case SDL_WINDOWEVENT_MINIMIZED:
            // Losing focus and being minimised often come together; paused_ turns them into one
            // pause. Held input is released first, since key releases may now go to another window
            // and never arrive here.
            if (!paused_) {
              paused_ = true;
              in.release_all();
              engine_.application_pause(true);
            }
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            engine_.application_focus(true);
            [[fallthrough]];
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            // The first of these events to arrive resumes, and the later ones find paused_ already
            // false. A minimise and restore thus gives one pause and one resume.
            if (paused_) {
              paused_ = false;
              engine_.application_pause(false);
            }
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
  return open;
}

}  // namespace engine
