/*
 * Plays a recorded replay in its own window, on the engine and services held by the shared
 * AppCore. view_replay() runs start(), which sets up the window, sound, scene and render hooks,
 * then hands the viewer to run_frames(). Each frame() polls input and passes the viewer to the
 * pacer, which sees the replay through done(), next_seconds() and play(). Drawing is indirect:
 * play() sets draw_frames, and the engine hooks obey it. A null playback_ means the replay is
 * over.
 */
#include "app/korvan/replay_viewer.h"

#include <SDL.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "app/korvan/app_core.h"
#include "app/korvan/options.h"
#include "app/korvan/signals.h"
#include "engine/core/log.h"
#include "engine/core/number_text.h"
#include "game/frontend/games_screens.h"

namespace korvan {

// Both arguments are kept by reference, so they must outlive the viewer.
ReplayViewer::ReplayViewer(AppCore& app, const engine::replay::Replay& replay)
    : app_(app), replay_(replay) {}

// The engine is the AppCore's and can outlive the viewer, while its hooks capture this; they are
// cleared so that none is left dangling.
ReplayViewer::~ReplayViewer() {
  playback_.reset();
  if (app_.engine) {
    app_.engine->on_render = nullptr;
    app_.engine->on_present = nullptr;
  }
}

int ReplayViewer::start() {
  AppCore& a = app_;
  engine::render::WindowOptions wo;
  wo.title = std::string(kWindowTitle) + " replay";
  // Each dimension falls back separately: a header of 1080 by 0 opens 1080 by 960.
  wo.width = replay_.header.output_width > 0 ? static_cast<int>(replay_.header.output_width) : 540;
  wo.height =
      replay_.header.output_height > 0 ? static_cast<int>(replay_.header.output_height) : 960;
  wo.backend = a.window_backend();
  a.device = engine::render::RenderDevice::create_window(wo);
  if (!a.device) {
    std::cerr << "korvan: no display for the replay; --verify-replay checks one headless.\n";
    return 1;
  }
  a.audio = std::make_unique<AudioBridge>(!a.opt.mute);
  a.engine->set_audio(a.audio->backend());
  a.prepare_game_scene();
  a.renderer = std::make_unique<engine::SceneRenderer>(*a.device);
  a.engine->on_render = [this] {
    if (!app_.draw_frames) return;
    app_.renderer->draw(*app_.engine);
    banner();
  };
  a.engine->on_present = [this] {
    if (app_.draw_frames) app_.device->present();
  };
  configure_pacing();
  engine::log_info("Replay frames: " + pacing_.pacer().describe() + ", drawn by the " +
                   drawing_backend(*a.device) + " backend");
  title();
  playback_ = std::make_unique<ReplayPlayback>(replay_, *a.engine, *a.time, a.playback_hooks());
  // A replay with nothing to play is done already and goes straight to the paused state.
  if (playback_->done()) end_playback();
  return 0;
}

// What the window shows is a replay, and how it plays: said on the frame
// itself, over the game, not only in the title.
void ReplayViewer::banner() {
  engine::render::RenderDevice& device = *app_.device;
  const std::string text = "REPLAY  x" +
                           format_hundredths(static_cast<std::int64_t>(pacing_.speed() * 100)) +
                           (pacing_.fast() ? "  FAST" : "") + (pacing_.paused() ? "  PAUSED" : "");
  // Sizes are laid out for an output 960 pixels high: at 1920 the unit is 2 and the text size 52.
  const float unit = static_cast<float>(device.output_size().y) / 960.0f;
  const float size = 26.0f * unit;
  device.set_screen_space();
  const engine::Vec2 extent = device.measure_text(text, size);
  // The box starts 10 units left of the text and 6 above it, so adding 20 and 12 to the extent
  // pads both sides equally.
  device.fill_rect({8 * unit, 8 * unit, extent.x + 20 * unit, extent.y + 12 * unit},
                   engine::Color::hex(0x000000, 0.6f));
  device.draw_text(text, {18 * unit, 14 * unit}, size, engine::Color::hex(0xffd54a));
}

void ReplayViewer::configure_pacing() {
  const AppCore& a = app_;
  const int fps = a.opt.fps > 0 ? a.opt.fps : a.config.fps;
  pacing_.pacer().configure(engine::display_refresh_hz(a.device->window()), fps,
                            a.device->present_waits_for_display());
}

void ReplayViewer::title() {
  const std::string t = std::string(kWindowTitle) + " replay  x" +
                        format_hundredths(static_cast<std::int64_t>(pacing_.speed() * 100)) +
                        (pacing_.fast() ? "  fast" : "") + (pacing_.paused() ? "  paused" : "") +
                        "  frame " + std::to_string(played_) + "/" +
                        std::to_string(replay_.frames.size());
  SDL_SetWindowTitle(app_.device->window(), t.c_str());
}

void ReplayViewer::poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) stop_ = true;
    // Another display may refresh at another rate.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
      configure_pacing();
    if (e.type != SDL_KEYDOWN) continue;
    switch (e.key.keysym.sym) {
      case SDLK_ESCAPE:
        stop_ = true;
        break;
      case SDLK_SPACE:
        pacing_.toggle_pause();
        break;
      case SDLK_PERIOD:
      case SDLK_RIGHT:
        pacing_.step();
        break;
      // SDL reports the unshifted key, so = also counts where + is Shift and =.
      case SDLK_PLUS:
      case SDLK_EQUALS:
      case SDLK_KP_PLUS:
        pacing_.faster();
        break;
      case SDLK_MINUS:
      case SDLK_KP_MINUS:
        pacing_.slower();
        break;
      case SDLK_f:
        pacing_.toggle_fast();
        break;
      default:
        break;
    }
    title();
  }
}

// next_seconds() and play() use playback_ unchecked, so a null one must read as done here.
bool ReplayViewer::done() const {
  return !playback_ || playback_->done();
}

double ReplayViewer::next_seconds() const {
  return static_cast<double>(playback_->next_delta_ticks()) / engine::replay::kTicksPerSecond;
}

void ReplayViewer::play(bool draw) {
  // Set before the step, because the hooks read it while the engine runs the frame.
  app_.draw_frames = draw;
  playback_->step();
  ++played_;
  if (played_ % 30 == 0) title();
}

// Played through, or stopped: said in the log; the last frame stays, paused.
void ReplayViewer::end_playback() {
  // The report is taken before the reset destroys the playback it comes from.
  const VerifyReport report = playback_->finish();
  playback_.reset();
  engine::log_info("Replay: " + report.line);
  pacing_.pause();
  title();
}

bool ReplayViewer::frame() {
  poll();
  if (stop_ || quit_signal()) {
    if (playback_) end_playback();
    return false;
  }
  pacing_.frame(*this);
  if (!playback_) {
    if (!shown_) {  // once more, to say it is paused
      shown_ = true;
      app_.draw_frames = true;
      // No step runs any more to fire the hooks, so the frame is drawn and presented directly.
      app_.renderer->draw(*app_.engine);
      banner();
      app_.device->present();
    }
    return true;
  }
  if (playback_->done()) end_playback();
  return true;
}

int ReplayViewer::finish() {
  // The exit code is 0 whatever the replay's report said; that goes to the log.
  return 0;
}

int view_replay(AppCore& app, const engine::replay::Replay& replay) {
  auto viewer = std::make_unique<ReplayViewer>(app, replay);
  if (const int code = viewer->start()) return code;
  return run_frames(std::move(viewer));
}

}  // namespace korvan
