#include "app/korvan/replay_viewer.h"

#include <SDL.h>

#include <algorithm>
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

namespace {

// The most replay frames one viewer frame plays to catch up (a slow machine
// at a high speed); what is still due plays in the next frames.
constexpr int kMostFramesAtOnce = 64;
// Running as fast as it goes: frames played per viewer frame, the first of
// them drawn.
constexpr int kFastFramesAtOnce = 8;

}  // namespace

ReplayViewer::ReplayViewer(AppCore& app, const engine::replay::Replay& replay)
    : app_(app), replay_(replay) {}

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
  last_ = std::chrono::steady_clock::now();
  title();
  playback_ = std::make_unique<ReplayPlayback>(replay_, *a.engine, *a.time, a.playback_hooks());
  if (playback_->done()) end_playback();
  return 0;
}

// What the window shows is a replay, and how it plays: said on the frame
// itself, over the game, not only in the title.
void ReplayViewer::banner() {
  engine::render::RenderDevice& device = *app_.device;
  const std::string text = "REPLAY  x" +
                           format_hundredths(static_cast<std::int64_t>(speed_ * 100)) +
                           (fast_ ? "  FAST" : "") + (paused_ ? "  PAUSED" : "");
  const float unit = static_cast<float>(device.output_size().y) / 960.0f;
  const float size = 26.0f * unit;
  device.set_screen_space();
  const engine::Vec2 extent = device.measure_text(text, size);
  device.fill_rect({8 * unit, 8 * unit, extent.x + 20 * unit, extent.y + 12 * unit},
                   engine::Color::hex(0x000000, 0.6f));
  device.draw_text(text, {18 * unit, 14 * unit}, size, engine::Color::hex(0xffd54a));
}

void ReplayViewer::title() {
  const std::string t = std::string(kWindowTitle) + " replay  x" +
                        format_hundredths(static_cast<std::int64_t>(speed_ * 100)) +
                        (fast_ ? "  fast" : "") + (paused_ ? "  paused" : "") + "  frame " +
                        std::to_string(played_) + "/" + std::to_string(replay_.frames.size());
  SDL_SetWindowTitle(app_.device->window(), t.c_str());
}

void ReplayViewer::poll() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) stop_ = true;
    if (e.type != SDL_KEYDOWN) continue;
    switch (e.key.keysym.sym) {
      case SDLK_ESCAPE:
        stop_ = true;
        break;
      case SDLK_SPACE:
        paused_ = !paused_;
        break;
      case SDLK_PERIOD:
      case SDLK_RIGHT:
        paused_ = true;
        step_ = true;
        break;
      case SDLK_PLUS:
      case SDLK_EQUALS:
      case SDLK_KP_PLUS:
        speed_ = std::min(16.0, speed_ * 2.0);
        break;
      case SDLK_MINUS:
      case SDLK_KP_MINUS:
        speed_ = std::max(0.125, speed_ / 2.0);
        break;
      case SDLK_f:
        fast_ = !fast_;
        break;
      default:
        break;
    }
    title();
  }
}

void ReplayViewer::play_one(bool draw) {
  app_.draw_frames = draw;
  playback_->step();
  ++played_;
  if (played_ % 30 == 0) title();
}

// Played through, or stopped: said in the log; the last frame stays, paused.
void ReplayViewer::end_playback() {
  const VerifyReport report = playback_->finish();
  playback_.reset();
  engine::log_info("Replay: " + report.line);
  paused_ = true;
  title();
}

bool ReplayViewer::frame() {
  poll();
  if (stop_ || quit_signal()) {
    if (playback_) end_playback();
    return false;
  }
  if (!playback_) {
    if (!shown_) {  // once more, to say it is paused
      shown_ = true;
      app_.draw_frames = true;
      app_.renderer->draw(*app_.engine);
      banner();
      app_.device->present();
    }
    rest_ = std::chrono::milliseconds(16);
    return true;
  }

  const auto now = std::chrono::steady_clock::now();
  if (!paused_ && !fast_) owed_ += std::chrono::duration<double>(now - last_).count() * speed_;
  last_ = now;
  rest_ = std::chrono::milliseconds(0);
  const auto frame_seconds = [this] {
    return static_cast<double>(playback_->next_delta_ticks()) / engine::replay::kTicksPerSecond;
  };
  if (fast_) {
    for (int i = 0; i < kFastFramesAtOnce && !playback_->done(); ++i)
      play_one(played_ % kFastFramesAtOnce == 0);
  } else if (step_) {
    step_ = false;
    play_one(true);
  } else if (paused_) {
    owed_ = 0.0;
    rest_ = std::chrono::milliseconds(1);
  } else {
    int n = 0;
    for (; n < kMostFramesAtOnce && !playback_->done() && owed_ >= frame_seconds(); ++n) {
      const double seconds = frame_seconds();
      owed_ -= seconds;
      // Far behind: draw only the last.
      play_one(owed_ < seconds);
    }
    // Nothing due yet: the next frame comes in a moment.
    if (n == 0) rest_ = std::chrono::milliseconds(1);
  }
  if (playback_->done()) end_playback();
  return true;
}

int ReplayViewer::finish() {
  return 0;
}

int view_replay(AppCore& app, const engine::replay::Replay& replay) {
  auto viewer = std::make_unique<ReplayViewer>(app, replay);
  if (const int code = viewer->start()) return code;
  return run_frames(std::move(viewer));
}

}  // namespace korvan
