#include "app/korvan/app_core.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <random>

#include "app/korvan/game_app.h"
#include "app/korvan/replay_window_opener.h"
#include "app/korvan/signals.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene_manager.h"
#include "engine/core/store_sync.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/prefs/data_folder.h"
#include "game/core/names.h"
#include "game/effects/particle_plexus.h"
#include "game/online/ad_events.h"
#include "game/online/admob_rewarded.h"
#include "game/scenes/game_services.h"
#include "game/scenes/key_rebinding.h"
#include "game/scenes/scenes.h"
#include "services/cloud/database_url.h"
#include "services/games/games_config.h"
#include "services/games/local_games_service.h"
#include "services/games/server_games_service.h"

namespace korvan {

TemporaryCopy::~TemporaryCopy() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
  // The save confirmation said "until quit": the quit says it happened.
  if (!path.empty() && !of.empty())
    engine::log_info("Nothing this run saved was kept: it played on a temporary copy of " +
                     of.string() + " (in use by another copy), now removed");
}

AppCore::AppCore() = default;

AppCore::~AppCore() {
  recording.reset();
  if (engine) engine->destroy_all_objects();
  toasts.reset();
  counted_games.reset();
  run_reports.reset();
  games.reset();
  cloud.reset();
  engine.reset();
}

int AppCore::own_data_folder() {
  std::error_code ec;
  std::filesystem::create_directories(opt.data_dir, ec);
  if (ec)
    engine::log_error("Cannot create the data folder " + opt.data_dir.string() + ": " +
                      ec.message());
  lock = std::make_unique<DataFolderLock>(opt.data_dir);
  switch (lock->state()) {
    case DataFolderLock::State::Owned:
      return 0;
    case DataFolderLock::State::Unavailable:
      engine::log_error("The data folder cannot be locked (" + lock->error() +
                        "); another copy of the game could write it too");
      return 0;
    case DataFolderLock::State::HeldByOther:
      break;
  }
  const std::string in_use =
      "the data folder " + opt.data_dir.string() + " is in use by " + lock->holder();
  if (!opt.headless) {
    std::cerr << "korvan: " << in_use
              << "; quit that copy first, or give this one its own --data-dir\n";
    return kExitFolderInUse;
  }
  std::string error;
  temporary_copy.path = copy_to_temporary_folder(opt.data_dir, error);
  if (temporary_copy.path.empty()) {
    std::cerr << "korvan: " << in_use << ", and " << error << "\n";
    return kExitFolderInUse;
  }
  engine::log_info("korvan: " + in_use + "; this headless run plays on a temporary copy (" +
                   temporary_copy.path.string() + ") and writes nothing back");
  temporary_copy.of = opt.data_dir;
  opt.data_dir = temporary_copy.path;
  game_config.temporary_until = "until quit";
  return 0;
}

void AppCore::setup_services() {
  std::error_code ec;
  std::filesystem::create_directories(opt.data_dir, ec);
  if (ec)
    engine::log_error("Cannot create the data folder " + opt.data_dir.string() + ": " +
                      ec.message());

  config.games_config = find_games_config(exe);

  // A browser that refuses the page its storage keeps the stores for the
  // tab only: the save confirmation says so.
  if (game_config.temporary_until.empty() && !engine::stores_outlive_session())
    game_config.temporary_until = "until the tab closes";
  prefs = std::make_unique<engine::Preferences>(engine::preferences_file(opt.data_dir));
  engine->set_prefs(prefs.get());
  app = std::make_unique<engine::DesktopApplication>(opt.data_dir, opt.offline);
  if (opt.online && !opt.offline) app->set_always_reachable(true);
  recorded_app = std::make_unique<RecordingApplication>(*app, !opt.headless);
  engine->set_application(recorded_app.get());
  vibration = std::make_unique<RecordingVibration>(rumble);
  engine->set_vibration(vibration.get());
  engine->input().set_dev_keys(opt.dev);
  // Every launch plays a run of its own; --seed plays one again.
  if (opt.seed) {
    seed = *opt.seed;
  } else {
    std::random_device device;
    seed = (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  engine->random().seed(seed);
  // A replay brings its own seed.
  if (!opt.print_games && opt.replay.empty() && opt.verify_replay.empty())
    engine::log_info("Seed: " + std::to_string(seed));

  services::games::GamesConfig gc = services::games::load_games_config(config.games_config);
  if (config.user_name) gc.user_name = config.user_name;
  const auto on_server = [&](const std::string& url) {
    return services::cloud::resolve_database_url(url, opt.data_dir).kind ==
           services::cloud::DatabaseLocation::Kind::PostgreSql;
  };
  if (on_server(config.games_url) || on_server(config.database_url))
    outbox = std::make_shared<services::cloud::Outbox>(opt.data_dir / "outbox.db");
  if (on_server(config.games_url))
    games = services::games::make_server_games_service(config.games_url, gc, engine->main_thread(),
                                                       outbox);
  if (games) {
    if (!opt.print_games)
      engine::log_info("Games service: " + services::cloud::redact_database_url(config.games_url));
  } else if (on_server(config.games_url)) {
    engine::log_error(
        "Games service: this build has no PostgreSQL client; the local store is used");
    games = std::make_unique<services::games::LocalGamesService>(
        opt.data_dir / "games.db", std::move(gc), engine->main_thread());
  } else {
    if (!config.games_url.empty())
      engine::log_error("Games service: \"" +
                        services::cloud::redact_database_url(config.games_url) +
                        "\" is not a PostgreSQL server's address; the local store is used");
    games = std::make_unique<services::games::LocalGamesService>(
        opt.data_dir / "games.db", std::move(gc), engine->main_thread());
  }
  games->activate(services::games::ClientConfig{});
  games->authenticate([](bool) {});

  services::cloud::CloudSdkOptions cloud_options;
  // Known from the start, so what the SDK writes before the database is
  // first opened (the analytics) goes to the same place.
  cloud_options.app.database_url = config.database_url;
  cloud_options.outbox = outbox;
  cloud = std::make_unique<services::cloud::CloudSdk>(opt.data_dir, engine->main_thread(),
                                                      cloud_options);
  // Worth a line only when it is not the embedded default.
  if (!opt.print_games && config.database_url != AppConfig{}.database_url)
    engine::log_info("Cloud database: " +
                     services::cloud::redact_database_url(config.database_url));

  game_config.database_url = config.database_url;
  game_config.invulnerable = opt.dev && opt.invulnerable;
  game_config.pause_on_focus_loss = config.pause_on_focus_loss;
  game_config.hold_to_fire = config.hold_to_fire;
  overlay.set_shown(opt.show_fps || config.show_fps);
  // The options panel's switch, once used, holds over korvan.json.
  if (prefs->has_key(names::pref::kHoldToFire))
    game_config.hold_to_fire = prefs->get_int(names::pref::kHoldToFire) != 0;
  // Addresses in korvan.json that are file paths count from that file's folder.
  const std::filesystem::path& config_file = config.config_file;
  links = game_links::load(find_links_config(exe));
  game_links::apply(links, config.links, config_file.parent_path(),
                    "Config file " + config_file.string());
  counted_games.reset();
  run_reports = std::make_unique<RunScoreReports>(*games);
  counted_games = std::make_unique<CountingGamesService>(*run_reports);
  toasts = std::make_unique<AchievementToasts>(*counted_games);
  engine->provide<AchievementToasts>(toasts.get());
  game_services::provide(*engine, {counted_games.get(), cloud.get(), &game_config, &links});
  engine->provide<engine::ScreenCapture>(&capture);
  engine->provide<SoundBank>(&bank);
  fullscreen_switch.fullscreen = [this] { return headless_fullscreen; };
  fullscreen_switch.toggle = [this] { headless_fullscreen = !headless_fullscreen; };
  engine->provide<FullscreenSwitch>(&fullscreen_switch);

  // Every scene load first writes the stored preferences through, so leaving
  // a run loses nothing it stored even if the game dies right after.
  engine::Engine* e = engine.get();
  engine->scenes().on_load_begin = [e](int) { e->save_prefs(); };
  // The games store catches up where the preferences do: its writes go
  // behind the frame, and a pause or the quit waits for them.
  // A store on a server is written behind play whatever happens, and its
  // quit is bounded by the service itself: nothing waits for it here.
  const bool games_on_server = services::games::is_server_games_service(games.get());
  engine->on_save_point = [this, games_on_server](engine::Engine::SavePoint at) {
    if (!games || games_on_server) return;
    if (at == engine::Engine::SavePoint::Pause) games->flush(std::chrono::milliseconds(1000));
    if (at == engine::Engine::SavePoint::Quit) games->flush(std::chrono::milliseconds(2000));
  };
  scenes::register_all(engine->scenes());
}

// What the game scene's first frames would otherwise build on the spot: the
// synthesised sounds (made on a worker), the glyph atlases of its text sizes
// and the glow texture (the renderer's, so made on the main thread, one per
// frame).
void AppCore::prepare_game_scene() {
  std::vector<engine::PreparationStep> steps = audio->preparation(bank);
  // A run that draws nothing (--no-draw, a verification) builds no glyph
  // atlas, glow or backdrop picture and starts no band helpers: a
  // screenshot it takes builds what it draws then.
  if (draw_frames)
    for (auto& step : scenes::render_preparation(*device)) steps.push_back(std::move(step));
  engine->scenes().add_preparation(names::scene::kGame, std::move(steps));
  // The menu's atlases, built over the splash's frames (splash_part.cpp).
  if (draw_frames)
    engine->scenes().add_preparation(names::scene::kMenu, scenes::menu_preparation(*device));
}

void AppCore::after_frame() {
  if (recording) recording->after_frame();
  if (!opt.crowd || !opt.dev || engine->scenes().current() != names::scene::kGame) return;
  if (!crowd)
    crowd =
        std::make_unique<ArenaCrowd>(engine->world(), ArenaCrowd::kEnemies, ArenaCrowd::kBullets);
  crowd->top_up();
}

void AppCore::overlay_key() {
  if (engine->input().pressed(engine::Key::F3)) overlay.toggle();
}

void AppCore::draw_overlay() {
  if (overlay.shown() && device) overlay.draw(*device);
}

void AppCore::catch_up_drawing() {
  for (engine::Component* c : engine->world().components_of_type<ParticlePlexus>())
    static_cast<ParticlePlexus*>(c)->refresh();
}

const char* drawing_backend(const engine::render::RenderDevice& device) {
  return device.backend_name();
}

void AppCore::bind_keys() {
  // korvan.json's keys, then the options' own choices over them.
  game_config.configured_keys = config.keys;
  KeyRebinding::apply_stored(*engine);
}

bool AppCore::grant_reward() {
  auto* rewarded = engine->world().find_component<AdmobRewarded>(false);
  if (!rewarded) return false;
  if (recording) recording->external(ReplayOp::GrantReward, {});
  rewarded->UserChoseToWatchAd();
  return true;
}

bool AppCore::ad_event(const std::string& text) {
  auto* events = engine->world().find_component<AdEvents>(false);
  if (!events) return false;
  if (recording) recording->external(ReplayOp::AdEvent, text);
  events->onAppLovinEventReceived(text);
  return true;
}

void AppCore::start_recording() {
  recording = std::make_unique<RunRecording>(
      *engine, *time, opt.data_dir / "replays", names::scene::kGame, seed, [this] {
        RunSetup s;
        s.hold_to_fire = game_config.hold_to_fire;
        s.pause_on_focus_loss = game_config.pause_on_focus_loss;
        s.dev = opt.dev;
        s.invulnerable = game_config.invulnerable;
        s.keys = game_config.keys;
        s.pads = game_config.pads;
        s.dead_zone = game_config.dead_zone;
        s.prefs_json = prefs_snapshot(*prefs);
        return s;
      });
  replay_opener = std::make_unique<ReplayWindowOpener>(opt.data_dir / "replays", exe, opt.headless);
  engine->provide<ReplayOpener>(replay_opener.get());
  engine::SceneManager& scenes = engine->scenes();
  scenes.on_load_begin = [this, before = scenes.on_load_begin](int index) {
    recording->load_begin(index);
    if (before) before(index);
  };
  scenes.on_build_begin = [this](int index) { recording->build_begin(index); };
  // The run's score report waits for its replay (RunScoreReports).
  recording->on_closed = [this](std::uint32_t run) {
    if (run_reports) run_reports->closed(run);
  };
  recording->on_ended = [this](const RunRecording::EndedRun& run) {
    if (run_reports) run_reports->ended(run);
  };
  run_reports->set_run_open([this] { return recording && recording->in_run(); });
}

void AppCore::apply_setup(const RunSetup& s) {
  game_config.hold_to_fire = s.hold_to_fire;
  game_config.pause_on_focus_loss = s.pause_on_focus_loss;
  game_config.invulnerable = s.dev && s.invulnerable;
  engine->input().set_dev_keys(s.dev);
  game_config.keys = s.keys;
  game_config.pads = s.pads;
  game_config.dead_zone = static_cast<float>(s.dead_zone);
  game_services::bind_controls(engine->input(), s.keys, s.pads, game_config.dead_zone);
  restore_prefs(*prefs, s.prefs_json);
}

PlaybackHooks AppCore::playback_hooks() {
  PlaybackHooks hooks;
  hooks.apply_setup = [this](const RunSetup& s) { apply_setup(s); };
  hooks.external = [this](ReplayOp op, const std::string& text) {
    if (op == ReplayOp::GrantReward) grant_reward();
    if (op == ReplayOp::AdEvent) ad_event(text);
  };
  return hooks;
}

void AppCore::note_quit_signal() {
  const int s = quit_signal();
  if (s == SIGXFSZ)
    engine::log_error(quit_signal_line(s));
  else
    engine::log_info(quit_signal_line(s));
}

engine::render::BackendChoice AppCore::window_backend() const {
  const std::string& name = opt.renderer.empty() ? config.renderer : opt.renderer;
  if (name == "gpu") return engine::render::BackendChoice::Gpu;
  if (name == "cpu") return engine::render::BackendChoice::Cpu;
  return engine::render::BackendChoice::Auto;
}

}  // namespace korvan
