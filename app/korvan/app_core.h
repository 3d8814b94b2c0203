#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/korvan/app_config.h"
#include "app/korvan/audio_bridge.h"
#include "app/korvan/data_folder_lock.h"
#include "app/korvan/options.h"
#include "app/korvan/probes.h"
#include "app/korvan/replay_session.h"
#include "engine/platform/desktop_application.h"
#include "engine/platform/frame_overlay.h"
#include "engine/platform/sdl_input.h"
#include "engine/prefs/preferences.h"
#include "engine/render/render_device.h"
#include "engine/render/screen_capture.h"
#include "engine/replay/recorder.h"
#include "engine/runtime/engine.h"
#include "engine/scene/scene_renderer.h"
#include "game/core/game_config.h"
#include "game/frontend/game_links.h"
#include "game/replay/replay_rows.h"
#include "game/scenes/arena_crowd.h"
#include "game/scenes/sounds.h"
#include "game/ui/achievement_toast.h"
#include "services/cloud/cloud_sdk.h"
#include "services/cloud/outbox.h"
#include "services/games/games_service.h"

namespace korvan {

// A headless second copy's temporary folder (or a replay's), removed with
// everything in it once every store is closed.
struct TemporaryCopy {
  std::filesystem::path path;
  std::filesystem::path of;  // the folder in use it copies (empty: a replay's own)
  TemporaryCopy() = default;
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  ~TemporaryCopy();
};

// The share's capture over the render device. Headless runs that skip
// drawing draw the frame first.
class DeviceCapture final : public engine::ScreenCapture {
 public:
  std::function<bool(const std::filesystem::path&, float)> save;
  bool capture_png(const std::filesystem::path& file, float scale) override {
    return save && save(file, scale);
  }
};

// What every mode of the game shares: the data folder and its lock, the
// engine and its clock, the preference store, the games service, the cloud
// SDK, the links, the sounds, the recording of runs and what the dump reads.
// The modes (window_mode.h, headless_mode.h, replay_viewer.h,
// verification.h) add the renderer and the audio of their own and run
// frames over this.
struct AppCore {
  AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;
  // The scene's objects talk to every backend, so they go first; the
  // backends post their completions to the engine's main-thread queue, so
  // they stop before the engine does.
  ~AppCore();

  // Declared first so they go last: the stores close, then the copy goes,
  // then the lock.
  std::unique_ptr<DataFolderLock> lock;
  TemporaryCopy temporary_copy;
  Options opt;
  std::filesystem::path exe;
  AppConfig config;
  // Real time in whole ticks, so a replay holds each frame's length exactly:
  // advanced by hand headless, read from the monotonic clock in the window.
  std::unique_ptr<engine::MonotonicTimeSource> monotonic;
  std::unique_ptr<engine::replay::TickTimeSource> time;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::Preferences> prefs;
  std::unique_ptr<engine::DesktopApplication> app;
  // Reports and writes for a server wait here until it has them; made only
  // when a server is in use, and outlives both services.
  std::shared_ptr<services::cloud::Outbox> outbox;
  std::unique_ptr<services::games::GamesService> games;
  std::unique_ptr<services::cloud::CloudSdk> cloud;
  GameConfig game_config;
  GameLinks links;
  // The options panel's fullscreen switch: the window's (window_mode.cpp),
  // or a remembered state headless.
  FullscreenSwitch fullscreen_switch;
  bool headless_fullscreen = false;
  DeviceCapture capture;
  SoundBank bank;
  std::unique_ptr<AudioBridge> audio;
  std::unique_ptr<engine::render::RenderDevice> device;
  std::unique_ptr<engine::SceneRenderer> renderer;
  engine::ControllerRumble rumble;
  // What the game asked of the platform and the games service, for the dump.
  std::unique_ptr<RecordingVibration> vibration;
  std::unique_ptr<RecordingApplication> recorded_app;
  std::unique_ptr<RunScoreReports> run_reports;  // a run's score goes with its replay
  std::unique_ptr<CountingGamesService> counted_games;
  std::unique_ptr<AchievementToasts> toasts;  // fed by counted_games' unlocks
  bool draw_frames = true;
  // The frame-time overlay (F3, --show-fps, "show_fps"); each mode feeds it
  // its frames and says how they are paced.
  engine::FrameOverlay overlay;
  std::uint64_t seed = 0;  // the run's random seed, for the log and the dump
  // Replays: every run of the game scene is recorded (replay_session.h).
  std::unique_ptr<RunRecording> recording;
  std::unique_ptr<ReplayOpener> replay_opener;  // for the highscore rows
  std::string replay_line;                      // what playing the --replay file gave, for the dump
  std::unique_ptr<ArenaCrowd> crowd;            // --dev --crowd, made in the first game frame

  // Takes the data folder's lock. Another copy that holds it keeps the
  // folder: a window says so and exits (kExitFolderInUse); a headless run
  // plays on a temporary copy that it never writes back. Returns 0 to go on,
  // else the exit code.
  int own_data_folder();
  // The preference store, the games service, the cloud SDK, the links and
  // the scenes, wired into the engine (made before this).
  void setup_services();
  void bind_keys();
  // The game scene's and the menu's preparation steps over `device` and
  // `audio` (made by the mode first).
  void prepare_game_scene();
  // The window's drawing backend: --renderer, else korvan.json's
  // "renderer", else the machine's choice.
  engine::render::BackendChoice window_backend() const;
  // Records every run of the game scene from now on (replay_session.h).
  void start_recording();
  // After every frame: the run's recording, and the crowd kept up for the
  // next (--dev --crowd, in the game scene).
  void after_frame();
  // The advertising integration's reward and an advertising network's
  // event, recorded into the run's replay; false when the scene has nothing
  // to take them.
  bool grant_reward();
  bool ad_event(const std::string& text);
  // A replay's recorded setup put back before its run.
  void apply_setup(const RunSetup& setup);
  // The hooks that play a replay into this game (its setup, its external
  // events); the caller adds the pacing.
  PlaybackHooks playback_hooks();
  // The quit signal's line, as an error for the file-size limit.
  static void note_quit_signal();
  // In a frame's drawing: F3 shows or hides the overlay (in every frame,
  // drawn or not), and a drawn frame gets it on top when it shows.
  void overlay_key();
  void draw_overlay();
  // What a frame that was not drawn skipped of the decoration, made now:
  // before a dump or a screenshot of a run that draws nothing.
  void catch_up_drawing();
};

// The drawing backend `device` draws with: "gpu" (SDL's renderer draws) or
// "cpu" (the game's own drawing into memory).
const char* drawing_backend(const engine::render::RenderDevice& device);

}  // namespace korvan
