#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/render/render_types.h"

namespace engine {

// A rectangle in desktop coordinates (window points, y down).
struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(const ScreenRect& r) const {
    return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h;
  }
  bool operator==(const ScreenRect&) const = default;
};

// One display: all of it, and what is left once the desktop's panels and
// docks are taken off.
struct DisplayArea {
  ScreenRect bounds;
  ScreenRect usable;
};

// Where the window was and how: the client area while windowed (kept as it
// was when the window went fullscreen), the display it was on and whether it
// was fullscreen.
struct WindowState {
  ScreenRect rect;
  int display = 0;
  bool fullscreen = false;
  bool operator==(const WindowState&) const = default;
};

// The smallest window the game is still playable in.
inline constexpr int kMinWindowWidth = 180;
inline constexpr int kMinWindowHeight = 320;

// The first window on a display: portrait 9:16, at most 90 % of the usable
// height (and width), centred in the usable area, so the title bar above it
// and the controls at its bottom stay on screen.
ScreenRect fitted_window(const ScreenRect& usable);

// Where the window opens. A saved state is kept when its rectangle still lies
// on one display (inside the display, its top not under a panel) and is at
// least the smallest playable size; that display becomes the state's display.
// Otherwise (no saved state, display unplugged, resolution lowered) the
// window is fitted on the saved display when it is still there, else on the
// first; a saved fullscreen state is kept either way. No display at all gives
// a 540x960 window at the origin.
WindowState place_window(std::span<const DisplayArea> displays,
                         const std::optional<WindowState>& saved);

// The remembered state in a small JSON file. Read: empty when there is no
// file; empty with `error` set when the file cannot be used.
std::optional<WindowState> read_window_state(const std::filesystem::path& file,
                                             std::string* error = nullptr);
// Written through a temporary file and a rename. False, with a log line, on
// failure.
bool write_window_state(const std::filesystem::path& file, const WindowState& state);

// The displays SDL sees now (video must be started).
std::vector<DisplayArea> current_displays();

// The window options for a state: its size, position and fullscreen flag.
void apply_placement(const WindowState& state, render::WindowOptions& options);

// Keeps the window's state in `file`: follows moves, resizes and fullscreen
// changes, and writes the file when the state changed (at most once a second
// while it keeps changing); the owner calls save() at the end.
//
// Positions are the client area's, as SDL reports them. A window manager
// that frames the window may take the asked place for its frame's corner
// and put the client area below its title bar; left so, the saved place
// would creep down by the title bar every launch. So once the window is
// shown and has stopped moving, its client area is brought to the place it
// was opened for: the ask is moved by what is still off, a few times at
// most, within the first seconds. Until then the state keeps that place.
//
// Fullscreen goes through toggle_fullscreen(): SDL's desktop fullscreen
// first; a window manager without the standard fullscreen support (twm, or
// none at all) leaves the window as it was while SDL reports the display's
// size, so a few frames later the window's real size is looked at, and when
// it did not follow, the window becomes a borderless one of the display's
// size instead. The file keeps the windowed place either way.
class WindowMemory {
 public:
  // `legacy`: where earlier versions kept the file; read once when `file`
  // is not there yet, then moved to `file`.
  explicit WindowMemory(std::filesystem::path file, std::filesystem::path legacy = {})
      : file_(std::move(file)), legacy_(std::move(legacy)) {}
  WindowMemory(const WindowMemory&) = delete;
  WindowMemory& operator=(const WindowMemory&) = delete;

  // The state to open with: the saved one when it fits, else the fitted
  // default (one log line when the file could not be used).
  WindowState placement(std::span<const DisplayArea> displays);
  // From here the state follows this window; null lets it go (before the
  // window is destroyed).
  void attach(SDL_Window* window);
  // A window event of the attached window (moved, resized, display changed).
  void handle(const SDL_Event& e);
  // Reads the window's fullscreen state again (after a toggle).
  void refresh();
  // F11 / Alt+Enter: the window to fullscreen or back to its windowed place.
  void toggle_fullscreen();
  // True while fullscreen is the borderless window of the display's size.
  bool borderless_fullscreen() const { return borderless_; }
  // Once a frame: brings a newly opened window to its place (see above),
  // then writes the file when the state changed and `now` (seconds) is at
  // least a second after the last write.
  void save_if_changed(double now);
  // Writes the file now when anything changed since the last write.
  void save();

  const WindowState& state() const { return state_; }

  // Frames a window manager has to honour a fullscreen ask before the
  // borderless window takes over.
  static constexpr int kFullscreenFrames = 6;

 private:
  std::filesystem::path file_;
  std::filesystem::path legacy_;
  SDL_Window* window_ = nullptr;
  WindowState state_;
  WindowState written_;
  bool have_written_ = false;
  double last_write_ = -1e9;

  // Bringing a newly opened window to its place.
  struct Settling {
    int want_x = 0, want_y = 0;    // the client area's place
    int asked_x = 0, asked_y = 0;  // what was last asked of the desktop
    int seen_x = 0, seen_y = 0;    // where the window last said it was
    int tries = 0;
    bool shown = false;   // the window has been mapped
    double start = -1.0;  // the first frame's time
    double still_since = -1.0;
  };
  void settle(double now);
  std::optional<Settling> settling_;

  // Fullscreen: the windowed place to come back to, the frames left before
  // the real size is judged, and whether the borderless window stands in.
  ScreenRect windowed_;
  int fullscreen_check_ = -1;
  int corner_check_ = -1;
  int size_check_ = -1;  // frames until the windowed size is looked at again
  int size_tries_ = 0;
  bool borderless_ = false;
  void check_fullscreen();
  void check_corner();
  void check_size();
  void settle_back();
  void enter_borderless();
  void leave_borderless();
};

}  // namespace engine
