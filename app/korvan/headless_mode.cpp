/*
 * Runs the game without a window, and prints the games service's achievements and scores as text.
 * run_headless() sets up an offscreen device, loads the chosen scene, then either lists its
 * objects or steps it through a script or a fixed number of frames. Nearly everything goes through
 * the one AppCore: each step moves its virtual clock first, then runs an engine frame, whose
 * render hook draws if drawing is on, then calls after_frame(). setup_offscreen() must come before
 * any frame, since it makes the device, renderer and hooks the frames use.
 */
#include "app/korvan/headless_mode.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "app/korvan/app_core.h"
#include "app/korvan/script.h"
#include "app/korvan/signals.h"
#include "app/korvan/state_dump.h"
#include "engine/core/number_text.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/scene/components.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/frontend/games_screens.h"
#include "game/frontend/gpgs_ids.h"
#include "services/cloud/database_url.h"
#include "services/cloud/operator_tool.h"

namespace korvan {

namespace {

void list_controls(AppCore& app) {
  // Sets sort the names and merge duplicates, so ten objects of one name print as one line. A name
  // borne by both a control and a plain object appears in both lists.
  std::set<std::string> controls, objects;
  app.engine->world().for_each_object([&](engine::GameObject& o) {
    if (o.get<engine::Button>() || o.get<engine::TextField>())
      controls.insert(o.name());
    else
      objects.insert(o.name());
  });
  std::cout << "scene " << app.engine->scenes().current() << "\ncontrols:\n";
  for (const auto& c : controls) std::cout << "  " << c << "\n";
  std::cout << "objects:\n";
  for (const auto& o : objects) std::cout << "  " << o << "\n";
}

}  // namespace

int print_games(AppCore& app) {
  services::games::GamesService& games = *app.games;
  // A store on a server is read in the background: wait for its first copy.
  // Without one there is nothing true to print (every achievement at 0).
  if (!games.flush(std::chrono::milliseconds(5000)) && !app.config.games_url.empty()) {
    std::cerr << "korvan: cannot reach the games server "
              << services::cloud::redact_database_url(app.config.games_url) << "\n";
    // Only a configured server makes a failed flush fatal; with an empty games_url the result is
    // ignored and the printout goes on.
    return 5;
  }
  using services::cloud::print_safely;
  std::cout << "Player: " << print_safely(games.local_user_name()) << "\n\nAchievements\n";
  for (const auto& a : games.achievements()) {
    std::cout << (a.unlocked ? "  [x] " : "  [ ] ") << print_safely(a.title);
    if (a.kind == services::games::AchievementKind::Incremental) {
      std::cout << "  " << a.steps << "/" << a.steps_to_unlock;
    }
    std::cout << "  (" << a.constant << ")\n";
  }
  std::cout << "\nLeaderboard: best of the best\n";
  const auto rows = games.leaderboard(GPGSIds::leaderboard_best_of_the_best);
  if (rows.empty()) std::cout << "  no scores yet\n";
  for (const auto& r : rows) {
    // The local store's scores are nobody's check: they say so.
    std::cout << "  " << r.rank << ". " << print_safely(r.player) << "  "
              << format_hundredths(r.score) << " s"
              << (r.status == services::games::ScoreStatus::Verified ? "" : "  (unverified)")
              << "\n";
  }
  return 0;
}

// Returns false only when the device cannot be made. The audio and the device come before
// prepare_game_scene(), which builds its steps over both.
bool setup_offscreen(AppCore& app) {
  app.audio = std::make_unique<AudioBridge>(false);
  app.engine->set_audio(app.audio->backend());

  // Each side falls back by itself when it is zero or negative: a width of 800 with no height
  // gives 800 by 960.
  const int w = app.opt.width > 0 ? app.opt.width : 540;
  const int h = app.opt.height > 0 ? app.opt.height : 960;
  app.device = engine::render::RenderDevice::create_offscreen(w, h);
  if (!app.device) {
    std::cerr << "korvan: could not create the offscreen renderer\n";
    return false;
  }
  app.draw_frames = !app.opt.no_draw;
  app.engine->set_frames_drawn(app.draw_frames);
  app.prepare_game_scene();
  app.renderer = std::make_unique<engine::SceneRenderer>(*app.device);
  app.engine->ui().set_output_size(app.device->output_size());
  app.engine->on_render = [&app] {
    app.overlay_key();
    if (!app.draw_frames) return;
    app.renderer->draw(*app.engine);
    app.draw_overlay();
  };
  // With drawing on, the device already has the last frame's picture and is saved as it is; with
  // drawing off, the picture has to be made here first.
  app.capture.save = [&app](const std::filesystem::path& file, float scale) {
    if (!app.draw_frames) {
      app.catch_up_drawing();
      app.renderer->draw(*app.engine);
      app.draw_overlay();
    }
    return app.device->save_png(file, scale);
  };
  // Headless frames are paced by nobody: the overlay reads their work on
  // the real clock against the virtual 60 Hz.
  app.overlay.set_context(drawing_backend(*app.device), "headless");
  return true;
}

namespace {

// One frame of `seconds` of virtual time, its work timed for the overlay.
void timed_frame(AppCore& app, double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  app.engine->frame();
  const double work_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  app.overlay.add_frame(app.engine->clock().real_time(), seconds * 1000.0, work_ms);
}

}  // namespace

// The clock moves before the engine's frame, which therefore sees a step of 1/60 s however long
// the work really takes: 600 calls are 10 s of game time.
void headless_frame(AppCore& app) {
  app.time->advance_ticks(engine::replay::kTicksPerSecond / 60);
  timed_frame(app, 1.0 / 60.0);
  app.after_frame();
  // The signal stays set once it has arrived, so the quit_requested() test keeps later frames from
  // noting it again.
  if (quit_signal() && !app.app->quit_requested()) {
    AppCore::note_quit_signal();
    app.app->quit();
  }
}

int run_headless(AppCore& app) {
  if (!setup_offscreen(app)) return 1;
  // Recording starts before the load, so a game scene loaded first is recorded from its beginning.
  app.start_recording();
  app.engine->scenes().load(app.opt.scene);
  // Processed here and not left to a frame, because the listing below returns without running one.
  app.engine->scenes().process(*app.engine);

  if (app.opt.list_controls) {
    list_controls(app);
    return 0;
  }

  int code = 0;
  if (!app.opt.script.empty()) {
    code = run_script_file(app);
  } else {
    // A negative count means 600 frames, or 10 s of virtual time; 0 runs none.
    const long frames = app.opt.frames >= 0 ? app.opt.frames : 600;
    for (long i = 0; i < frames && !app.app->quit_requested(); ++i) headless_frame(app);
  }
  app.engine->application_quit();
  if (app.recording) app.recording->quit();
  // A signal's exit code wins over the script's: SIGTERM (15) gives 143 even if the script had
  // failed with 2.
  if (const int s = quit_signal()) return quit_signal_exit_code(s);
  return code;
}

int run_script_file(AppCore& app) {
  const std::string& script = app.opt.script;
  // A folder opens as a stream that reads nothing: refuse anything but a
  // file, so a mistyped path is not a script that ran and passed.
  std::error_code ec;
  // A FIFO is accepted so that a script can be piped in. With `ec` passed, a missing path yields
  // false instead of throwing.
  const bool is_file =
      std::filesystem::is_regular_file(script, ec) || std::filesystem::is_fifo(script, ec);
  std::ifstream in(script);
  if (!is_file || !in) {
    std::cerr << "korvan: cannot read script " << script << " (not a readable file)\n";
    return 2;
  }
  ScriptHost host;
  host.engine = app.engine.get();
  // A quit signal ends the run as the game's own quit does (the script
  // runner stops on it too).
  host.frame = [&app] { headless_frame(app); };
  // The script sets this frame's length, and the clock and the overlay are given the same one: 0.5
  // moves the game by half a second and is shown as 500 ms.
  host.frame_of = [&app](double seconds) {
    app.time->advance(seconds);
    timed_frame(app, seconds);
    app.after_frame();
  };
  host.screenshot = [&app](const std::filesystem::path& file) {
    // Draws anew whether or not frames are drawn, so a screenshot also works in a run with drawing
    // off.
    app.catch_up_drawing();
    app.renderer->draw(*app.engine);
    app.draw_overlay();
    return app.device->save_png(file, 1.0f);
  };
  host.dump = [&app] { return dump_json(app); };
  host.grant_reward = [&app] { return app.grant_reward(); };
  host.set_browser = [&app](bool present) { app.recorded_app->set_browser(present); };
  host.ad_event = [&app](const std::string& text) { return app.ad_event(text); };
  const ScriptResult r = run_script(in, host);
  if (r.exit_code != 0) {
    std::cerr << "korvan: " << script << ": " << r.error << "\n";
    return r.exit_code;
  }
  return 0;
}

}  // namespace korvan
