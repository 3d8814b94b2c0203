/*
 * Runs the game in an SDL window, from opening it to the exit code. Start places the window,
 * creates the device, connects audio, drawing and input to the engine through callbacks, and loads
 * the first scene. Each frame then times itself, pumps events, advances the engine and checks for
 * a reason to quit, and finish saves the window's placement and tells the engine and the recording
 * that the run is over. The callbacks hold references to the shared app state and to this object,
 * so both must outlive their use.
 */
#include "app/korvan/window_mode.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "app/korvan/app_core.h"
#include "app/korvan/options.h"
#include "app/korvan/page_probe.h"
#include "app/korvan/signals.h"
#include "app/korvan/window_icon_png.h"
#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/sdl_input.h"
#include "engine/platform/window_icon.h"
#include "engine/platform/window_placement.h"
#include "engine/prefs/data_folder.h"
#include "engine/ui/ui_system.h"

namespace korvan {

WindowMode::WindowMode(AppCore& app) : app_(app) {}

WindowMode::~WindowMode() = default;

// The window opens where it was last time when that still fits a display,
// else fitted to the display's usable area. --width / --height size it
// (centred on that display), --fullscreen fills it.
void WindowMode::place_window(engine::render::WindowOptions& wo) {
  const Options& opt = app_.opt;
  std::vector<engine::DisplayArea> displays;
  // Video runs here just long enough to list the displays. If it cannot start, the list stays
  // empty and a requested size is centred in the 540 by 960 fallback area.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    displays = engine::current_displays();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  engine::WindowState placed = window_memory_->placement(displays);
  if (opt.width > 0 || opt.height > 0) {
    const engine::ScreenRect area = placed.display < static_cast<int>(displays.size())
                                        ? displays[static_cast<std::size_t>(placed.display)].usable
                                        : engine::ScreenRect{0, 0, 540, 960};
    placed.rect.w = opt.width > 0 ? opt.width : placed.rect.w;
    placed.rect.h = opt.height > 0 ? opt.height : placed.rect.h;
    // On an area 1920 wide starting at x 0, a window 540 wide lands at 690. One larger than the
    // area gives a negative margin, which is raised to 0 so that its top left corner stays on the
    // display.
    placed.rect.x = area.x + std::max(0, (area.w - placed.rect.w) / 2);
    placed.rect.y = area.y + std::max(0, (area.h - placed.rect.h) / 2);
  }
  if (opt.fullscreen) placed.fullscreen = true;
  engine::apply_placement(placed, wo);
}

int WindowMode::start() {
  AppCore& a = app_;
  engine::render::WindowOptions wo;
  wo.title = kWindowTitle;
  window_memory_ = std::make_unique<engine::WindowMemory>(
      engine::default_state_folder(kProductName) / "window.json",
      engine::default_config_folder(kProductName) / "window.json");
  place_window(wo);
  wo.backend = a.window_backend();
  a.device = engine::render::RenderDevice::create_window(wo);
  // A non-zero code makes run_window return before the frame loop begins.
  if (!a.device) {
    std::cerr << "korvan: run with --headless to play without a display.\n";
    return 1;
  }
  window_memory_->attach(a.device->window());
  engine::set_window_icon(a.device->window(), window_icon_png());
  SDL_SetWindowMinimumSize(a.device->window(), engine::kMinWindowWidth, engine::kMinWindowHeight);
  a.audio = std::make_unique<AudioBridge>(!a.opt.mute);
  a.engine->set_audio(a.audio->backend());
  a.prepare_game_scene();
  a.renderer = std::make_unique<engine::SceneRenderer>(*a.device);
  // The size is refreshed at each draw because the window can be resized, and the overlay comes
  // after the scene so that it lies on top.
  a.engine->on_render = [&a] {
    a.engine->ui().set_output_size(a.device->output_size());
    a.renderer->draw(*a.engine);
    a.overlay_key();
    a.draw_overlay();
  };
  a.engine->on_present = [&a] { a.device->present(); };
  a.capture.save = [&a](const std::filesystem::path& file, float scale) {
    return a.device->save_png(file, scale);
  };
  a.engine->ui().on_text_focus = [](bool on) {
    if (on)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  };
  // SDL can begin with text input on, so it is turned off until a text field takes the focus.
  SDL_StopTextInput();

  pump_ = std::make_unique<engine::SdlEventPump>(*a.engine, a.rumble);
  engine::SdlEventPump& pump = *pump_;
  pump.output_size = [&a] { return a.device->output_size(); };
  pump.window_size = [&a] {
    int w = 0, h = 0;
    SDL_GetWindowSize(a.device->window(), &w, &h);
    return engine::Vec2{static_cast<float>(w), static_cast<float>(h)};
  };
  pump.toggle_fullscreen = [this] { window_memory_->toggle_fullscreen(); };
  a.fullscreen_switch.fullscreen = [this] { return window_memory_->state().fullscreen; };
  a.fullscreen_switch.toggle = [this] { window_memory_->toggle_fullscreen(); };
  pump.on_window_event = [this](const SDL_Event& e) {
    window_memory_->handle(e);
    // Another display may refresh at another rate.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
      configure_pacing();
  };
  pump.start_controllers(engine::default_config_folder(kProductName) / "gamecontrollerdb.txt");

  configure_pacing();
  engine::log_info("Frames: " + pacer_.describe() + ", drawn by the " + drawing_backend(*a.device) +
                   " backend");
  a.engine->ui().set_output_size(a.device->output_size());
  // Recording begins before the first scene is loaded, so it is already in place when that scene
  // starts.
  a.start_recording();
  show_to_page(a);
  a.engine->scenes().load(a.opt.scene);
  a.engine->scenes().process(*a.engine);
  return 0;
}

void WindowMode::configure_pacing() {
  AppCore& a = app_;
  // A positive rate from the options wins over the configured one. This runs again when the window
  // changes display, so the overlay's description is renewed with it.
  const int fps = a.opt.fps > 0 ? a.opt.fps : a.config.fps;
  pacer_.configure(engine::display_refresh_hz(a.device->window()), fps,
                   a.device->present_waits_for_display());
  a.overlay.set_context(drawing_backend(*a.device), pacer_.describe());
}

void WindowMode::pace() {
  pacer_.end_frame();
}

bool WindowMode::frame() {
  AppCore& a = app_;
  // The mode is kept from before begin_frame, which may change it; the comparison below then
  // updates the overlay only on a change.
  const engine::FramePacer::Mode mode = pacer_.mode();
  pacer_.begin_frame();
  // Vsync found not honoured: the overlay says the frames are slept out now.
  if (pacer_.mode() != mode) a.overlay.set_context(drawing_backend(*a.device), pacer_.describe());
  // The frame before: its length and its work (the pacer's sleep left out).
  if (pacer_.last_interval_ns() > 0)
    a.overlay.add_frame(a.engine->clock().real_time(),
                        static_cast<double>(pacer_.last_interval_ns()) / 1e6,
                        static_cast<double>(pacer_.last_work_ns()) / 1e6);
  const engine::Vec2 output = a.device->output_size();
  a.engine->ui().set_output_size(output);
  if (a.recording) a.recording->output_size(output.x, output.y);
  if (!pump_->pump()) return false;
  a.engine->frame();
  a.after_frame();
  // Checked after the engine's frame, so a signal lets the current frame complete before the loop
  // ends.
  if (quit_signal()) {
    AppCore::note_quit_signal();
    return false;
  }
  if (a.app->quit_requested()) return false;
  window_memory_->save_if_changed(a.engine->clock().real_time());
  return true;
}

int WindowMode::finish() {
  AppCore& a = app_;
  // The placement is saved while the window is still attached, and only then is the window let go.
  window_memory_->save();
  window_memory_->attach(nullptr);
  a.engine->application_quit();
  if (a.recording) a.recording->quit();
  if (const int s = quit_signal()) return quit_signal_exit_code(s);
  return 0;
}

int run_window(AppCore& app) {
  // Held on the heap because callbacks set in start capture its address; moving the pointer into
  // run_frames leaves the object where it is.
  auto mode = std::make_unique<WindowMode>(app);
  if (const int code = mode->start()) return code;
  return run_frames(std::move(mode));
}

}  // namespace korvan
