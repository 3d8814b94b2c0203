#include "engine/platform/window_placement.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/core/log.h"

namespace engine {

// A usable area of 1920x1080 gives h = 972 and w = 546, placed at (687, 54). A narrow one of
// 400x1000 first gives w = 506, which exceeds 360, so the width leads instead and the window is
// 360x640.
ScreenRect fitted_window(const ScreenRect& usable) {
  int h = usable.h * 9 / 10;
  int w = h * 9 / 16;
  if (const int widest = usable.w * 9 / 10; w > widest) {
    w = widest;
    h = w * 16 / 9;
  }
  // A display smaller than the smallest playable window gets all of it.
  w = std::min(std::max(w, kMinWindowWidth), usable.w);
  h = std::min(std::max(h, kMinWindowHeight), usable.h);
  return {usable.x + (usable.w - w) / 2, usable.y + (usable.h - h) / 2, w, h};
}

namespace {

// Only the top edge is held to the usable area, which keeps the title bar reachable. The sides and
// the bottom may lie behind a dock as long as they are inside the display.
bool fits(const DisplayArea& d, const ScreenRect& r) {
  return r.w >= kMinWindowWidth && r.h >= kMinWindowHeight && d.bounds.contains(r) &&
         r.y >= d.usable.y;
}

}  // namespace

WindowState place_window(std::span<const DisplayArea> displays,
                         const std::optional<WindowState>& saved) {
  WindowState placed;
  if (displays.empty()) {
    placed.rect = {0, 0, 540, 960};
    if (saved) placed.fullscreen = saved->fullscreen;
    return placed;
  }
  if (saved) {
    placed.fullscreen = saved->fullscreen;
    // Its own display first: two displays may overlap when mirrored.
    const int n = static_cast<int>(displays.size());
    // The search starts at the saved display and wraps round: with three displays and a saved 2 it
    // tries 2, 0, 1.
    for (int k = 0; k < n; ++k) {
      const int i = (saved->display + k) % n;
      // The sign is tested before the lookup, because a negative saved display makes i negative
      // and would index far outside the span.
      if (saved->display >= 0 && fits(displays[static_cast<std::size_t>(i)], saved->rect)) {
        placed.rect = saved->rect;
        placed.display = i;
        return placed;
      }
    }
    // The rectangle fits nowhere, but its display may still exist; otherwise display stays 0, the
    // first.
    if (saved->display >= 0 && saved->display < n) placed.display = saved->display;
  }
  placed.rect = fitted_window(displays[static_cast<std::size_t>(placed.display)].usable);
  return placed;
}

std::optional<WindowState> read_window_state(const std::filesystem::path& file,
                                             std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  auto fail = [&](const std::string& why) -> std::optional<WindowState> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::ifstream in(file);
  if (!in) return fail("cannot be read");
  // The false turns exceptions off, so broken JSON comes back as a discarded value.
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("is not a JSON object");
  WindowState s;
  auto whole = [&](const char* key, int& into) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    const auto v = it->get<long long>();
    // The limit keeps the cast exact and leaves room for sums such as x + w in an int. A number
    // written as 100.0 is already refused above, being no integer.
    if (v < -1000000 || v > 1000000) return false;
    into = static_cast<int>(v);
    return true;
  };
  if (!whole("x", s.rect.x) || !whole("y", s.rect.y) || !whole("width", s.rect.w) ||
      !whole("height", s.rect.h) || !whole("display", s.display))
    return fail("lacks a whole x, y, width, height or display");
  // This key may be missing, which leaves the window not fullscreen.
  if (const auto it = j.find("fullscreen"); it != j.end()) {
    if (!it->is_boolean()) return fail("has a fullscreen that is not true or false");
    s.fullscreen = it->get<bool>();
  }
  return s;
}

bool write_window_state(const std::filesystem::path& file, const WindowState& state) {
  const nlohmann::json j = {{"x", state.rect.x},        {"y", state.rect.y},
                            {"width", state.rect.w},    {"height", state.rect.h},
                            {"display", state.display}, {"fullscreen", state.fullscreen}};
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  {
    // The inner block closes the stream before the rename. A folder that could not be created
    // shows up here too, as a failed open that the flush check reports.
    std::ofstream out(temporary, std::ios::trunc);
    out << j.dump(2) << "\n";
    if (!out.flush()) {
      log_error("The window's place was not saved to " + file.string());
      return false;
    }
  }
  // The old file stays whole until the finished new one takes its name, so an interrupted write
  // does not leave half a file there.
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    log_error("The window's place was not saved to " + file.string() + ": " + ec.message());
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

std::vector<DisplayArea> current_displays() {
  std::vector<DisplayArea> displays;
  // A negative count, SDL's sign of failure, skips the loop and gives an empty list, for which
  // place_window() has its own default.
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect b{}, u{};
    if (SDL_GetDisplayBounds(i, &b) != 0) continue;
    if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
    displays.push_back({{b.x, b.y, b.w, b.h}, {u.x, u.y, u.w, u.h}});
  }
  return displays;
}

void apply_placement(const WindowState& state, render::WindowOptions& options) {
  options.x = state.rect.x;
  options.y = state.rect.y;
  options.placed = true;
  options.width = state.rect.w;
  options.height = state.rect.h;
  options.fullscreen = state.fullscreen;
}

WindowState WindowMemory::placement(std::span<const DisplayArea> displays) {
  std::error_code ec;
  if (!legacy_.empty() && !std::filesystem::exists(file_, ec) &&
      std::filesystem::exists(legacy_, ec)) {
    // Window state is state, not configuration: moved once to its new home.
    std::string why;
    if (const auto old = read_window_state(legacy_, &why); old && write_window_state(file_, *old)) {
      std::filesystem::remove(legacy_, ec);
      log_info("The window's place moved from " + legacy_.string() + " to " + file_.string());
    }
  }
  std::string error;
  const std::optional<WindowState> saved = read_window_state(file_, &error);
  if (!error.empty())
    log_error("The window's saved place " + file_.string() + " " + error +
              "; the window opens at its default place");
  state_ = place_window(displays, saved);
  written_ = saved.value_or(WindowState{});
  have_written_ = saved.has_value();
  settling_.reset();
  if (!state_.fullscreen && !displays.empty()) {
    Settling s;
    s.want_x = s.asked_x = s.seen_x = state_.rect.x;
    s.want_y = s.asked_y = s.seen_y = state_.rect.y;
    settling_ = s;
  }
  return state_;
}

namespace {

// How long a window may take to be placed, how long it must stay put to
// count as placed, and how often it is moved towards its place.
constexpr double kSettleSeconds = 3.0;
constexpr double kStillSeconds = 0.2;
constexpr int kSettleTries = 3;

}  // namespace

void WindowMemory::settle(double now) {
  if (!settling_) return;
  Settling& s = *settling_;
  if (!window_) return;
  if (s.start < 0.0) s.start = now;
  const Uint32 flags = SDL_GetWindowFlags(window_);
  const bool gone_over =
      borderless_ || (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0;
  const auto finish = [&] {
    settling_.reset();
    refresh();
  };
  if (gone_over || now - s.start > kSettleSeconds) return finish();
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  if (x != s.seen_x || y != s.seen_y || s.still_since < 0.0) {
    s.seen_x = x;
    s.seen_y = y;
    s.still_since = now;
    return;
  }
  // Judged only once the desktop has shown it and it has stopped moving.
  if (!s.shown || now - s.still_since < kStillSeconds) return;
  if ((x == s.want_x && y == s.want_y) || s.tries == kSettleTries) return finish();
  ++s.tries;
  s.asked_x += s.want_x - x;
  s.asked_y += s.want_y - y;
  SDL_SetWindowPosition(window_, s.asked_x, s.asked_y);
  s.still_since = -1.0;
}

namespace {

// The client area's size as the X server has it, or nothing off X11 (there
// SDL's own report is the truth). libX11 is the one SDL already loaded.
std::optional<std::pair<int, int>> x11_client_size(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  using GetGeometry =
      int (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
  static const GetGeometry get_geometry = []() -> GetGeometry {
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) lib = dlopen("libX11.so.6", RTLD_LAZY);
    return lib ? reinterpret_cast<GetGeometry>(dlsym(lib, "XGetGeometry")) : nullptr;
  }();
  if (!get_geometry) return std::nullopt;
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!get_geometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border,
                    &depth))
    return std::nullopt;
  return std::pair{static_cast<int>(w), static_cast<int>(h)};
#else
  (void)window;
  return std::nullopt;
#endif
}

ScreenRect display_bounds(SDL_Window* window) {
  SDL_Rect b{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  if (SDL_GetDisplayBounds(display, &b) != 0) return {};
  return {b.x, b.y, b.w, b.h};
}

}  // namespace

void WindowMemory::attach(SDL_Window* window) {
  window_ = window;
  borderless_ = false;
  fullscreen_check_ = -1;
  if (!window_) return;
  windowed_ = state_.rect;
  // Opened fullscreen: the same check as after F11.
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0)
    fullscreen_check_ = kFullscreenFrames;
  refresh();
}

void WindowMemory::toggle_fullscreen() {
  if (!window_) return;
  if (borderless_) {
    leave_borderless();
  } else if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
    // Back to the windowed place, as the manager sees it: asked again, since
    // a manager that never made the window fullscreen may leave SDL's own
    // idea of the size in place.
    fullscreen_check_ = -1;
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    settle_back();
  } else {
    refresh();
    windowed_ = state_.rect;
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullscreen_check_ = kFullscreenFrames;
  }
  refresh();
}

void WindowMemory::check_fullscreen() {
  if (fullscreen_check_ < 0 || !window_) return;
  if (fullscreen_check_-- > 0) return;
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) == 0) return;
  const ScreenRect bounds = display_bounds(window_);
  const auto real = x11_client_size(window_);
  if (!real || (real->first == bounds.w && real->second == bounds.h)) return;
  log_info("The window manager left the window at " + std::to_string(real->first) + "x" +
           std::to_string(real->second) + " for fullscreen; a borderless window of the display's " +
           "size stands in");
  enter_borderless();
}

void WindowMemory::enter_borderless() {
  const ScreenRect bounds = display_bounds(window_);
  // SDL believes the window is fullscreen; told otherwise, it gives it back
  // its windowed size, and from there it is sized like any window, so what
  // SDL reports is what the window has.
  SDL_SetWindowFullscreen(window_, 0);
  SDL_SetWindowBordered(window_, SDL_FALSE);
  SDL_SetWindowPosition(window_, bounds.x, bounds.y);
  SDL_SetWindowSize(window_, bounds.w, bounds.h);
  SDL_RaiseWindow(window_);
  borderless_ = true;
  corner_check_ = kFullscreenFrames;
  refresh();
}

void WindowMemory::leave_borderless() {
  borderless_ = false;
  corner_check_ = -1;
  SDL_SetWindowBordered(window_, SDL_TRUE);
  SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
  SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  settle_back();
}

void WindowMemory::check_size() {
  if (size_check_ < 0 || borderless_ || !window_) return;
  if (size_check_-- > 0) return;
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) return;
  // Back from fullscreen, the window must have its windowed size again; a
  // manager busy re-framing it may put back the size it had a moment after
  // taking the ask, so it is watched for a while (kSizeWatches looks).
  constexpr int kSizeWatches = 20;
  if (++size_tries_ > kSizeWatches) return;
  size_check_ = kFullscreenFrames;
  const auto real = x11_client_size(window_);
  if (real && (real->first != windowed_.w || real->second != windowed_.h))
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
}

void WindowMemory::settle_back() {
  size_check_ = kFullscreenFrames;
  size_tries_ = 0;
  // A framing manager takes the ask for its frame's corner: brought back to
  // the client area's place as at the start.
  Settling back;
  back.want_x = back.asked_x = back.seen_x = windowed_.x;
  back.want_y = back.asked_y = back.seen_y = windowed_.y;
  back.shown = true;
  settling_ = back;
}

void WindowMemory::check_corner() {
  if (corner_check_ < 0 || !borderless_ || !window_) return;
  if (corner_check_-- > 0) return;
  // A manager that draws its title bar over borderless windows too puts the
  // client area below it: the title bar goes above the display instead.
  const ScreenRect bounds = display_bounds(window_);
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  if (x != bounds.x || y != bounds.y)
    SDL_SetWindowPosition(window_, bounds.x - (x - bounds.x), bounds.y - (y - bounds.y));
}

void WindowMemory::refresh() {
  if (!window_) return;
  if (borderless_) {
    // Fullscreen in all but SDL's flag: the windowed place is kept.
    state_.fullscreen = true;
    state_.rect = windowed_;
    return;
  }
  state_.fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0) state_.display = display;
  // Fullscreen, the window covers its display: the windowed place is kept.
  if (state_.fullscreen) {
    state_.rect = windowed_;
    return;
  }
  // A maximised window is the desktop's to size; its own place is kept.
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0) return;
  // While the window is brought to its place, its place is that one.
  if (!settling_) SDL_GetWindowPosition(window_, &state_.rect.x, &state_.rect.y);
  SDL_GetWindowSize(window_, &state_.rect.w, &state_.rect.h);
}

void WindowMemory::handle(const SDL_Event& e) {
  if (!window_ || e.type != SDL_WINDOWEVENT || e.window.windowID != SDL_GetWindowID(window_))
    return;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
      if (settling_) settling_->shown = true;
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
#if SDL_VERSION_ATLEAST(2, 0, 18)
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
#endif
      refresh();
      break;
    default:
      break;
  }
}

void WindowMemory::save_if_changed(double now) {
  check_fullscreen();
  check_corner();
  check_size();
  settle(now);
  if (have_written_ && state_ == written_) return;
  if (now - last_write_ < 1.0) return;
  last_write_ = now;
  save();
}

void WindowMemory::save() {
  if (window_) refresh();
  if (have_written_ && state_ == written_) return;
  // A failed write has its line and is tried again at the next change.
  write_window_state(file_, state_);
  written_ = state_;
  have_written_ = true;
}

}  // namespace engine
