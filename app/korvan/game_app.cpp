#include "app/korvan/game_app.h"

#include <SDL.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "app/korvan/audio_bridge.h"
#include "app/korvan/data_folder_lock.h"
#include "app/korvan/probes.h"
#include "app/korvan/replay_session.h"
#include "app/korvan/script.h"
#include "app/korvan/signals.h"
#include "app/korvan/window_icon_png.h"
#include "engine/core/log.h"
#include "engine/core/number_text.h"
#include "engine/core/random.h"
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/input/keys.h"
#include "engine/platform/desktop_application.h"
#include "engine/platform/sdl_input.h"
#include "engine/platform/window_icon.h"
#include "engine/platform/window_placement.h"
#include "engine/prefs/data_folder.h"
#include "engine/prefs/preferences.h"
#include "engine/render/render_device.h"
#include "engine/render/screen_capture.h"
#include "engine/replay/recorder.h"
#include "engine/replay/replay_format.h"
#include "engine/runtime/engine.h"
#include "engine/scene/audio_source.h"
#include "engine/scene/components.h"
#include "engine/scene/scene_renderer.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/arena/score.h"
#include "game/core/game_config.h"
#include "game/core/names.h"
#include "game/core/player_spawner.h"
#include "game/core/run_records.h"
#include "game/effects/particle_plexus.h"
#include "game/frontend/game_links.h"
#include "game/frontend/games_screens.h"
#include "game/frontend/gpgs_ids.h"
#include "game/online/ad_events.h"
#include "game/online/admob_rewarded.h"
#include "game/replay/replay_rows.h"
#include "game/scenes/game_services.h"
#include "game/scenes/scenes.h"
#include "game/scenes/sounds.h"
#include "game/ui/achievement_toast.h"
#include "services/cloud/cloud_sdk.h"
#include "services/cloud/database_url.h"
#include "services/games/games_config.h"
#include "services/games/local_games_service.h"
#include "services/games/postgres_games_service.h"

namespace korvan {

// A headless second copy's temporary folder, removed with everything in it
// once every store is closed.
struct TemporaryCopy {
  std::filesystem::path path;
  TemporaryCopy() = default;
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  ~TemporaryCopy() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

namespace {

// The share's capture over the render device. Headless runs that skip
// drawing draw the frame first.
class DeviceCapture final : public engine::ScreenCapture {
 public:
  std::function<bool(const std::filesystem::path&, float)> save;
  bool capture_png(const std::filesystem::path& file, float scale) override {
    return save && save(file, scale);
  }
};

}  // namespace

struct GameApp::Impl {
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
  std::unique_ptr<services::games::GamesService> games;
  std::unique_ptr<services::cloud::CloudSdk> cloud;
  GameConfig game_config;
  GameLinks links;
  // The options panel's fullscreen switch: the window's (run_window), or a
  // remembered state headless.
  WindowMode window_mode;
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
  std::uint64_t seed = 0;  // the run's random seed, for the log and the dump
  // Replays: every run of the game scene is recorded (replay_session.h).
  std::unique_ptr<RunRecording> recording;
  std::unique_ptr<ReplayOpener> replay_opener;  // for the highscore rows

  // The scene's objects talk to every backend above, so they go first; the
  // backends post their completions to the engine's main-thread queue, so
  // they stop before the engine does.
  ~Impl() {
    recording.reset();
    if (engine) engine->destroy_all_objects();
    toasts.reset();
    counted_games.reset();
    run_reports.reset();
    games.reset();
    cloud.reset();
    engine.reset();
  }

  int own_data_folder();
  void setup_services();
  void bind_keys();
  void prepare_game_scene();
  std::string dump_json();
  void print_games();
  void list_controls();
  int run_headless();
  void headless_frame();
  static void note_quit_signal() {
    const int s = quit_signal();
    if (s == SIGXFSZ)
      engine::log_error(quit_signal_line(s));
    else
      engine::log_info(quit_signal_line(s));
  }
  int run_window();
  std::unique_ptr<engine::WindowMemory> window_memory;
  void place_window(engine::render::WindowOptions& wo);
  // Replays (the end of this file).
  bool grant_reward();
  bool ad_event(const std::string& text);
  void start_recording();
  void after_frame() {
    if (recording) recording->after_frame();
  }
  int run_replay_mode();
  std::string replay_line;  // what playing the --replay file gave, for the dump
  VerifyReport play_bytes(std::span<const std::uint8_t> bytes, bool verify,
                          std::optional<engine::replay::Replay>& replay);
  int view_replay(const engine::replay::Replay& replay);
  void apply_setup(const RunSetup& setup);
  bool setup_offscreen();
  int run_script_file();
};

GameApp::GameApp(Options options, std::filesystem::path executable)
    : impl_(std::make_unique<Impl>()) {
  impl_->opt = std::move(options);
  impl_->exe = std::move(executable);
}

GameApp::~GameApp() = default;

// Takes the data folder's lock. Another copy that holds it keeps the folder:
// a window says so and exits (kExitFolderInUse); a headless run plays on a
// temporary copy that it never writes back. Returns 0 to go on, else the
// exit code.
int GameApp::Impl::own_data_folder() {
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
  opt.data_dir = temporary_copy.path;
  return 0;
}

void GameApp::Impl::setup_services() {
  std::error_code ec;
  std::filesystem::create_directories(opt.data_dir, ec);
  if (ec)
    engine::log_error("Cannot create the data folder " + opt.data_dir.string() + ": " +
                      ec.message());

  config.games_config = find_games_config(exe);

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
  if (services::cloud::resolve_database_url(config.games_url, opt.data_dir).kind ==
      services::cloud::DatabaseLocation::Kind::PostgreSql) {
    if (!opt.print_games)
      engine::log_info("Games service: " + services::cloud::redact_database_url(config.games_url));
    games = std::make_unique<services::games::PostgresGamesService>(config.games_url, std::move(gc),
                                                                    engine->main_thread());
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
  window_mode.fullscreen = [this] { return headless_fullscreen; };
  window_mode.toggle = [this] { headless_fullscreen = !headless_fullscreen; };
  engine->provide<WindowMode>(&window_mode);

  // Every scene load first writes the stored preferences through, so leaving
  // a run loses nothing it stored even if the game dies right after.
  engine::Engine* e = engine.get();
  engine->scenes().on_load_begin = [e](int) { e->save_prefs(); };
  // The games store catches up where the preferences do: its writes go
  // behind the frame, and a pause or the quit waits for them.
  // A store on a server is written behind play whatever happens, and its
  // quit is bounded by the service itself: nothing waits for it here.
  const bool games_on_server =
      dynamic_cast<services::games::PostgresGamesService*>(games.get()) != nullptr;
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
void GameApp::Impl::prepare_game_scene() {
  std::vector<engine::PreparationStep> steps = audio->preparation(bank);
  for (auto& step : scenes::render_preparation(*device)) steps.push_back(std::move(step));
  engine->scenes().add_preparation(names::scene::kGame, std::move(steps));
  // The menu's atlases, built over the splash's frames (splash_part.cpp).
  engine->scenes().add_preparation(names::scene::kMenu, scenes::menu_preparation(*device));
}

void GameApp::Impl::bind_keys() {
  game_services::bind_controls(engine->input(), config.keys);
}

namespace {

nlohmann::json colour(const engine::Color& c) {
  return {c.r, c.g, c.b, c.a};
}

// What a tester sees of the scene's objects: the shown labels' texts, every
// button's state, animator parameters, sprite colours and the audio sources.
// Several objects may share a name: labels are listed in creation order; for
// the rest the first shown object of a name speaks for it.
void dump_scene_state(engine::Engine& e, nlohmann::json& j) {
  using nlohmann::json;
  engine::World& w = e.world();
  json labels = json::array();
  for (engine::Component* c : w.components_of_type<engine::Text>()) {
    if (!c->object().active()) continue;
    auto* t = static_cast<engine::Text*>(c);
    labels.push_back(
        {{"name", c->object().name()}, {"text", t->text}, {"colour", colour(t->color)}});
  }
  j["labels"] = labels;

  // First shown instance of a name wins; a hidden one only fills a gap.
  auto put = [](json& into, const engine::GameObject& o, json value) {
    auto it = into.find(o.name());
    if (it == into.end()) {
      value["shown"] = o.active();
      into[o.name()] = std::move(value);
    } else if (o.active() && !(*it)["shown"].get<bool>()) {
      value["shown"] = true;
      *it = std::move(value);
    }
  };
  json buttons = json::object();
  for (engine::Component* c : w.components_of_type<engine::Button>()) {
    auto* b = static_cast<engine::Button*>(c);
    put(buttons, b->object(), {{"interactable", b->interactable()}, {"pressed", b->pressed()}});
  }
  j["buttons"] = buttons;
  json animators = json::object();
  for (engine::Component* c : w.components_of_type<engine::Animator>()) {
    json params = json::object();
    for (const auto& [name, on] : static_cast<engine::Animator*>(c)->parameters())
      params[name] = on;
    put(animators, c->object(), {{"parameters", params}});
  }
  j["animators"] = animators;
  json sprites = json::object();
  for (engine::Component* c : w.components_of_type<engine::SpriteRenderer>()) {
    auto* s = static_cast<engine::SpriteRenderer*>(c);
    put(sprites, s->object(),
        {{"colour", colour(s->color)},
         {"material", colour(s->material.color())},
         {"visible", s->visible}});
  }
  j["sprites"] = sprites;
  // Each particle web: its live particles, the lines drawn this frame and
  // the pool they come from, and the colour of its dots' material.
  json plexus = json::object();
  for (engine::Component* c : w.components_of_type<ParticlePlexus>()) {
    auto* p = static_cast<ParticlePlexus*>(c);
    int lines = 0;
    for (const auto& line : p->lineRenderers)
      if (line && line->enabled && line->object().active()) ++lines;
    json value = {{"particles", p->particleSystem ? p->particleSystem->particle_count() : 0},
                  {"lines", lines},
                  {"pool", p->lineRenderers.size()}};
    if (p->particleSystem && p->particleSystem->particle_count() > 0) {
      const engine::Vec3 at = p->particleSystem->particles()[0].position;
      value["first_particle"] = {at.x, at.y};  // the web drifts: this moves
    }
    if (auto* dots = p->object().get<engine::ParticleSystemRenderer>())
      value["material"] = colour(dots->material.color());
    put(plexus, p->object(), std::move(value));
  }
  j["plexus"] = plexus;
  json audio = json::object();
  for (engine::Component* c : w.components_of_type<engine::AudioSource>()) {
    auto* a = static_cast<engine::AudioSource*>(c);
    put(audio, a->object(),
        {{"playing", a->is_playing()},
         {"paused", a->is_paused()},
         {"pitch", a->pitch()},
         {"plays", a->plays()},
         {"gain", a->mixed_gain()},
         {"pan", a->mixed_pan()}});
  }
  j["audio"] = audio;

  // Where the enemies stand, as the turret angle that faces each one: an
  // enemy's root sits at the centre with its up axis towards the enemy.
  json enemies = json::array();
  std::vector<engine::GameObject*> found;
  for (std::string_view tag : {names::tag::kEnemy, names::tag::kEnemyLarge}) {
    w.find_all_with_tag(tag, found);
    for (engine::GameObject* o : found) {
      double bearing = std::fmod(o->transform().rotation(), 360.0);
      if (bearing > 180.0) bearing -= 360.0;
      if (bearing <= -180.0) bearing += 360.0;
      enemies.push_back({{"tag", tag}, {"bearing", bearing}});
    }
  }
  j["enemies"] = enemies;
}

}  // namespace

std::string GameApp::Impl::dump_json() {
  using nlohmann::json;
  engine::Engine& e = *engine;
  json j;
  j["scene"] = e.scenes().current();
  j["seed"] = seed;
  j["time_scale"] = e.clock().time_scale();
  j["level_time"] = e.clock().level_time();
  j["frames"] = e.clock().frame_count();
  // A dump taken after --replay says it is of a replay, and how it played.
  if (!opt.replay.empty()) j["replay"] = {{"file", opt.replay}, {"played", replay_line}};
  if (auto* o = e.world().find_by_name("ScoreText", true)) {
    if (auto* t = o->get<engine::Text>()) j["score_text"] = t->text;
  }
  json counters = json::object();
  for (const char* name : {"SlowMotionCount", "DoubleShootCount"}) {
    if (auto* o = e.world().find_by_name(name, true)) {
      if (auto* t = o->get<engine::Text>()) counters[name] = t->text;
    }
  }
  j["power_up_counters"] = counters;
  // A running power-up's time left, as its control shows it and in seconds.
  json left = json::object();
  for (const char* name : {"SlowMotionIcon", "DoubleShootIcon"}) {
    if (auto* o = e.world().find_by_name(name, true)) {
      if (auto* t = o->get<engine::Text>()) left[name] = t->text;
    }
  }
  if (auto* score = e.world().find_component<Score>(true)) {
    left["slow_motion_seconds"] = score->slow_motion_left();
    left["double_shoot_seconds"] = score->double_shoot_left();
  }
  j["power_up_time"] = left;
  // Every object by name; a name several objects share reads as shown when
  // any of them is.
  json shown = json::object();
  e.world().for_each_object([&](engine::GameObject& o) {
    const bool on = o.active();
    auto it = shown.find(o.name());
    if (it == shown.end())
      shown[o.name()] = on;
    else if (on)
      *it = true;
  });
  j["shown"] = shown;
  if (auto* turret = e.world().find_by_name("Player", true))
    j["turret_angle"] = turret->transform().rotation();
  if (auto* ps = e.world().find_component<PlayerSpawner>(true)) j["kills"] = ps->k1;
  json tags = json::object();
  for (const auto& tag : e.world().tags()) tags[tag] = e.world().count_with_tag(tag);
  j["tags"] = tags;
  json stored = json::object();
  for (const auto& key : prefs->keys()) {
    // A key the game does not know reads as text.
    auto kind = names::pref::Kind::Text;
    for (const auto& known : names::pref::kAll)
      if (known.name == key) kind = known.kind;
    switch (kind) {
      case names::pref::Kind::Float:
        stored[key] = prefs->get_float(key);
        break;
      case names::pref::Kind::Int:
        stored[key] = prefs->get_int(key);
        break;
      case names::pref::Kind::Text:
        stored[key] = prefs->get_string(key);
        break;
    }
  }
  j["preferences"] = stored;
  dump_scene_state(e, j);
  json vib = json::object();
  vib["requests"] = vibration->requests();
  vib["cancels"] = vibration->cancels();
  vib["rumbled"] = vibration->rumbled();
  j["vibration"] = vib;
  j["opened_urls"] = recorded_app->opened();
  j["clipboard"] = recorded_app->copied();
  json reports = json::object();
  const auto achievements = counted_games->achievements();
  for (const auto& [id, c] : counted_games->counts()) {
    std::string constant = id == GPGSIds::leaderboard_best_of_the_best
                               ? "leaderboard_best_of_the_best"
                               : std::string();
    for (const auto& a : achievements)
      if (a.id == id) constant = a.constant;
    reports[id] = {{"name", constant},
                   {"progress", c.progress},
                   {"increment", c.increment},
                   {"set_steps_at_least", c.set_steps_at_least},
                   {"score", c.score}};
  }
  j["games_reports"] = reports;
  j["toast"] = {{"text", toasts->title()}, {"queued", toasts->waiting()}};
  const engine::Button* ring = e.ui().focused_button();
  j["focus"] = ring ? ring->object().name() : std::string();
  if (auto* screens = e.world().find_component<GamesScreens>(true); screens && screens->showing())
    j["games_screen"] = {
        {"screen", screens->current() == services::games::Screen::Achievements ? "achievements"
                                                                               : "leaderboard"},
        {"scroll", screens->scroll()},
        {"max_scroll", screens->max_scroll()}};
  return j.dump(2, ' ', false, json::error_handler_t::replace);
}

void GameApp::Impl::print_games() {
  // A store on a server is read in the background: wait for its first copy.
  games->flush(std::chrono::milliseconds(5000));
  std::cout << "Player: " << games->local_user_name() << "\n\nAchievements\n";
  for (const auto& a : games->achievements()) {
    std::cout << (a.unlocked ? "  [x] " : "  [ ] ") << a.title;
    if (a.kind == services::games::AchievementKind::Incremental) {
      std::cout << "  " << a.steps << "/" << a.steps_to_unlock;
    }
    std::cout << "  (" << a.constant << ")\n";
  }
  std::cout << "\nLeaderboard: best of the best\n";
  const auto rows = games->leaderboard(GPGSIds::leaderboard_best_of_the_best);
  if (rows.empty()) std::cout << "  no scores yet\n";
  for (const auto& r : rows) {
    // The local store's scores are nobody's check: they say so.
    std::cout << "  " << r.rank << ". " << r.player << "  " << format_hundredths(r.score) << " s"
              << (r.status == services::games::ScoreStatus::Verified ? "" : "  (unverified)")
              << "\n";
  }
}

void GameApp::Impl::list_controls() {
  std::set<std::string> controls, objects;
  engine->world().for_each_object([&](engine::GameObject& o) {
    if (o.get<engine::Button>() || o.get<engine::TextField>())
      controls.insert(o.name());
    else
      objects.insert(o.name());
  });
  std::cout << "scene " << engine->scenes().current() << "\ncontrols:\n";
  for (const auto& c : controls) std::cout << "  " << c << "\n";
  std::cout << "objects:\n";
  for (const auto& o : objects) std::cout << "  " << o << "\n";
}

bool GameApp::Impl::setup_offscreen() {
  audio = std::make_unique<AudioBridge>(false);
  engine->set_audio(audio->backend());

  const int w = opt.width > 0 ? opt.width : 540;
  const int h = opt.height > 0 ? opt.height : 960;
  device = engine::render::RenderDevice::create_offscreen(w, h);
  if (!device) {
    std::cerr << "korvan: could not create the offscreen renderer\n";
    return false;
  }
  prepare_game_scene();
  renderer = std::make_unique<engine::SceneRenderer>(*device);
  draw_frames = !opt.no_draw;
  engine->ui().set_output_size(device->output_size());
  engine->on_render = [this] {
    if (draw_frames) renderer->draw(*engine);
  };
  capture.save = [this](const std::filesystem::path& file, float scale) {
    if (!draw_frames) renderer->draw(*engine);
    return device->save_png(file, scale);
  };
  return true;
}

// One frame of 1/60 s. A quit signal ends the run as the game's own quit
// does (the script runner stops on it too).
void GameApp::Impl::headless_frame() {
  time->advance_ticks(engine::replay::kTicksPerSecond / 60);
  engine->frame();
  after_frame();
  if (quit_signal() && !app->quit_requested()) {
    note_quit_signal();
    app->quit();
  }
}

int GameApp::Impl::run_headless() {
  if (!setup_offscreen()) return 1;
  start_recording();
  engine->scenes().load(opt.scene);
  engine->scenes().process(*engine);

  if (opt.list_controls) {
    list_controls();
    return 0;
  }

  int code = 0;
  if (!opt.script.empty()) {
    code = run_script_file();
  } else {
    const long frames = opt.frames >= 0 ? opt.frames : 600;
    for (long i = 0; i < frames && !app->quit_requested(); ++i) headless_frame();
  }
  engine->application_quit();
  if (recording) recording->quit();
  if (const int s = quit_signal()) return quit_signal_exit_code(s);
  return code;
}

int GameApp::Impl::run_script_file() {
  // A quit signal ends the run as the game's own quit does (the script
  // runner stops on it too).
  auto frame = [this] { headless_frame(); };

  int code = 0;
  {
    // A folder opens as a stream that reads nothing: refuse anything but a
    // file, so a mistyped path is not a script that ran and passed.
    std::error_code ec;
    const bool is_file = std::filesystem::is_regular_file(opt.script, ec) ||
                         std::filesystem::is_fifo(opt.script, ec);
    std::ifstream in(opt.script);
    if (!is_file || !in) {
      std::cerr << "korvan: cannot read script " << opt.script << " (not a readable file)\n";
      return 2;
    }
    ScriptHost host;
    host.engine = engine.get();
    host.frame = frame;
    host.frame_of = [this](double seconds) {
      time->advance(seconds);
      engine->frame();
      after_frame();
    };
    host.screenshot = [this](const std::filesystem::path& file) {
      renderer->draw(*engine);
      return device->save_png(file, 1.0f);
    };
    host.dump = [this] { return dump_json(); };
    host.grant_reward = [this] { return grant_reward(); };
    host.ad_event = [this](const std::string& text) { return ad_event(text); };
    ScriptResult r = run_script(in, host);
    if (r.exit_code != 0) {
      std::cerr << "korvan: " << opt.script << ": " << r.error << "\n";
      code = r.exit_code;
    }
  }
  return code;
}

// The window opens where it was last time when that still fits a display,
// else fitted to the display's usable area. --width / --height size it
// (centred on that display), --fullscreen fills it.
void GameApp::Impl::place_window(engine::render::WindowOptions& wo) {
  std::vector<engine::DisplayArea> displays;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    displays = engine::current_displays();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  engine::WindowState placed = window_memory->placement(displays);
  if (opt.width > 0 || opt.height > 0) {
    const engine::ScreenRect area = placed.display < static_cast<int>(displays.size())
                                        ? displays[static_cast<std::size_t>(placed.display)].usable
                                        : engine::ScreenRect{0, 0, 540, 960};
    placed.rect.w = opt.width > 0 ? opt.width : placed.rect.w;
    placed.rect.h = opt.height > 0 ? opt.height : placed.rect.h;
    placed.rect.x = area.x + std::max(0, (area.w - placed.rect.w) / 2);
    placed.rect.y = area.y + std::max(0, (area.h - placed.rect.h) / 2);
  }
  if (opt.fullscreen) placed.fullscreen = true;
  engine::apply_placement(placed, wo);
}

int GameApp::Impl::run_window() {
  engine::render::WindowOptions wo;
  wo.title = kWindowTitle;
  window_memory = std::make_unique<engine::WindowMemory>(
      engine::default_state_folder(kProductName) / "window.json",
      engine::default_config_folder(kProductName) / "window.json");
  place_window(wo);
  device = engine::render::RenderDevice::create_window(wo);
  if (!device) {
    std::cerr << "korvan: run with --headless to play without a display.\n";
    return 1;
  }
  window_memory->attach(device->window());
  engine::set_window_icon(device->window(), window_icon_png());
  SDL_SetWindowMinimumSize(device->window(), engine::kMinWindowWidth, engine::kMinWindowHeight);
  audio = std::make_unique<AudioBridge>(!opt.mute);
  engine->set_audio(audio->backend());
  prepare_game_scene();
  renderer = std::make_unique<engine::SceneRenderer>(*device);
  engine->on_render = [this] {
    engine->ui().set_output_size(device->output_size());
    renderer->draw(*engine);
  };
  engine->on_present = [this] { device->present(); };
  capture.save = [this](const std::filesystem::path& file, float scale) {
    return device->save_png(file, scale);
  };
  engine->ui().on_text_focus = [](bool on) {
    if (on)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  };
  SDL_StopTextInput();

  engine::SdlEventPump pump(*engine, rumble);
  pump.output_size = [this] { return device->output_size(); };
  pump.window_size = [this] {
    int w = 0, h = 0;
    SDL_GetWindowSize(device->window(), &w, &h);
    return engine::Vec2{static_cast<float>(w), static_cast<float>(h)};
  };
  pump.toggle_fullscreen = [this] { window_memory->toggle_fullscreen(); };
  window_mode.fullscreen = [this] { return window_memory->state().fullscreen; };
  window_mode.toggle = [this] { window_memory->toggle_fullscreen(); };
  pump.on_window_event = [this](const SDL_Event& e) { window_memory->handle(e); };
  pump.start_controllers(engine::default_config_folder(kProductName) / "gamecontrollerdb.txt");

  engine->ui().set_output_size(device->output_size());
  start_recording();
  engine->scenes().load(opt.scene);
  engine->scenes().process(*engine);
  while (true) {
    engine->ui().set_output_size(device->output_size());
    if (recording) recording->output_size(device->output_size().x, device->output_size().y);
    if (!pump.pump()) break;
    engine->frame();
    after_frame();
    if (quit_signal()) {
      note_quit_signal();
      break;
    }
    if (app->quit_requested()) break;
    window_memory->save_if_changed(engine->clock().real_time());
  }
  window_memory->save();
  window_memory->attach(nullptr);
  engine->application_quit();
  if (recording) recording->quit();
  if (const int s = quit_signal()) return quit_signal_exit_code(s);
  return 0;
}

int GameApp::run() {
  Impl& i = *impl_;
  install_signal_handlers();
  // Headless runs go by a virtual clock at 60 frames per second, so a script
  // plays the same way every time; the window goes by the real clock.
  // A replay is played on the virtual clock, in the window too.
  const bool replaying = !i.opt.replay.empty() || !i.opt.verify_replay.empty();
  if (i.opt.headless || replaying) {
    i.time = std::make_unique<engine::replay::TickTimeSource>();
  } else {
    i.monotonic = std::make_unique<engine::MonotonicTimeSource>();
    i.time = std::make_unique<engine::replay::TickTimeSource>(i.monotonic.get());
  }
  if (replaying) return i.run_replay_mode();
  ResolvedSettings settings = resolve_settings(
      {i.opt.data_dir, i.opt.config_file, i.opt.database_url, {}, i.opt.games_url});
  if (settings.usage_error) {
    std::cerr << "korvan: " << *settings.usage_error << "\n";
    return 2;
  }
  i.config = std::move(settings.config);
  i.opt.data_dir = i.config.data_folder;
  // The printout only reads, so it needs no lock and works beside a game.
  if (!i.opt.print_games) {
    if (const int code = i.own_data_folder()) return code;
  }
  i.engine = std::make_unique<engine::Engine>(*i.time);
  i.setup_services();
  if (i.opt.print_games) {
    i.print_games();
    return 0;
  }
  i.bind_keys();
  return i.opt.headless ? i.run_headless() : i.run_window();
}

}  // namespace korvan

// ---- Replays (docs/REPLAYS.md) ----
// Recording every run of the game scene, and playing or verifying a
// recorded one. Kept together here, apart from the window and headless set-up.

#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace korvan {

namespace {

// A highscore row's replay: found in the index of the replays folder and
// shown by a second copy of the game in its own window (headless, only
// named in the log).
class ReplayWindowOpener final : public ReplayOpener {
 public:
  ReplayWindowOpener(std::filesystem::path folder, std::filesystem::path exe, bool headless)
      : folder_(std::move(folder)), exe_(std::move(exe)), headless_(headless) {}
  bool open_replay(std::string_view score, std::string_view name) override {
    const auto entry = find_replay(folder_, std::string(score), std::string(name));
    if (!entry) {
      engine::log_info("No replay of " + std::string(score) + " by " + std::string(name));
      return false;
    }
    const std::string file = (folder_ / entry->file).string();
    engine::log_info("Replay of " + std::string(score) + " by " + std::string(name) + ": " + file);
    if (headless_) return true;
    const std::string exe = exe_.string();
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>("--replay"),
                            const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // The viewer lives on its own; a thread waits for it so that a closed
    // viewer leaves no zombie behind (one still open at the quit is the
    // system's to reap).
    std::thread([pid] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  }

 private:
  std::filesystem::path folder_, exe_;
  bool headless_;
};

}  // namespace

bool GameApp::Impl::grant_reward() {
  auto* rewarded = engine->world().find_component<AdmobRewarded>(false);
  if (!rewarded) return false;
  if (recording) recording->external(ReplayOp::GrantReward, {});
  rewarded->UserChoseToWatchAd();
  return true;
}

bool GameApp::Impl::ad_event(const std::string& text) {
  auto* events = engine->world().find_component<AdEvents>(false);
  if (!events) return false;
  if (recording) recording->external(ReplayOp::AdEvent, text);
  events->onAppLovinEventReceived(text);
  return true;
}

void GameApp::Impl::start_recording() {
  recording = std::make_unique<RunRecording>(
      *engine, *time, opt.data_dir / "replays", names::scene::kGame, seed, [this] {
        RunSetup s;
        s.hold_to_fire = game_config.hold_to_fire;
        s.pause_on_focus_loss = game_config.pause_on_focus_loss;
        s.dev = opt.dev;
        s.invulnerable = game_config.invulnerable;
        s.keys = config.keys;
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
  recording->on_ended = [this](const RunRecording::EndedRun& run) {
    if (run_reports) run_reports->ended(run);
  };
  run_reports->set_run_open([this] { return recording && recording->in_run(); });
}

void GameApp::Impl::apply_setup(const RunSetup& s) {
  game_config.hold_to_fire = s.hold_to_fire;
  game_config.pause_on_focus_loss = s.pause_on_focus_loss;
  game_config.invulnerable = s.dev && s.invulnerable;
  engine->input().set_dev_keys(s.dev);
  game_services::bind_controls(engine->input(), s.keys);
  restore_prefs(*prefs, s.prefs_json);
}

int GameApp::Impl::run_replay_mode() {
  const bool verify = !opt.verify_replay.empty();
  const std::string path = verify ? opt.verify_replay : opt.replay;
  std::error_code ec;
  std::ifstream in(path, std::ios::binary);
  if (!std::filesystem::is_regular_file(path, ec) || !in) {
    std::cerr << "korvan: cannot read replay " << path << " (not a readable file)\n";
    return 2;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::optional<engine::replay::Replay> replay;
  VerifyReport report = play_bytes(bytes, verify, replay);
  switch (report.status) {
    case VerifyReport::Status::BadFile:
      std::cerr << "korvan: " << path << ": " << report.line << "\n";
      return 2;
    case VerifyReport::Status::OtherBuild:
      std::cout << report.line << "\n";
      return 4;
    default:
      break;
  }
  if (!replay) return 1;  // no window, no renderer: said already
  if (const int s = quit_signal(); s && (opt.headless || verify)) return quit_signal_exit_code(s);
  if (verify) {
    if (!opt.expect_digest.empty() && engine::replay::sha256_hex(bytes) != opt.expect_digest) {
      std::cout << "mismatch: the file's SHA-256 is not the one reported\n";
      return 1;
    }
    std::cout << report.line << (report.torn ? " (the file ends in a damaged chunk)" : "") << "\n";
    const int code = verify_exit_code(report);
    if (code == 0 && opt.expect_score) {
      // A reported score is the one the run's end showed: an unfinished run
      // claims none.
      const auto shown = engine::parse_float(report.replayed_score);
      const std::int64_t replayed = shown ? leaderboard_value(*shown) : -1;
      if (report.status != VerifyReport::Status::Verified || replayed != *opt.expect_score) {
        std::cout << "mismatch: the score reported is " << *opt.expect_score << ", the replay's is "
                  << (report.status == VerifyReport::Status::Verified ? std::to_string(replayed)
                                                                      : "none (no ending)")
                  << "\n";
        return 1;
      }
    }
    return code;
  }
  if (!opt.headless) return view_replay(*replay);
  engine::log_info("Replay: " + report.line);
  replay_line = report.line;
  int code = 0;
  if (!opt.script.empty()) code = run_script_file();
  if (const int s = quit_signal()) return quit_signal_exit_code(s);
  return code;
}

// Reads `bytes` and, headless, plays them through (verify: checking the
// build first); in the window only sets up for view_replay. `replay` holds
// what was read once the engine is set up.
VerifyReport GameApp::Impl::play_bytes(std::span<const std::uint8_t> bytes, bool verify,
                                       std::optional<engine::replay::Replay>& replay) {
  VerifyReport report;
  engine::replay::ReadResult read = engine::replay::read_replay(bytes);
  if (!read.replay) {
    report.line = read.error;
    return report;
  }
  report.build = read.replay->header.build;
  report.torn = read.replay->torn;
  if (read.replay->header.build != build_identity()) {
    if (verify && !opt.any_build) {
      report.status = VerifyReport::Status::OtherBuild;
      report.line = "other build: the replay was recorded by " + read.replay->header.build +
                    "; this is " + build_identity() + " (it cannot be verified here)";
      return report;
    }
    engine::log_info("The replay was recorded by " + read.replay->header.build + "; this is " +
                     build_identity() + ", so it may play differently");
  }

  // A replay plays on a folder of its own, so nothing it does reaches the
  // player's saves, scores or cloud records.
  // In memory where there is a memory-backed folder: a replay's pauses write
  // the stores and wait for them, which costs nothing there.
  std::error_code tmp_error;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (std::filesystem::is_directory("/dev/shm", tmp_error) && access("/dev/shm", W_OK) == 0)
    base = "/dev/shm";
  std::string folder = (base / "korvan-replay-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    report.line = "cannot make a temporary folder for the replay";
    return report;
  }
  temporary_copy.path = folder;
  ResolvedSettings settings =
      resolve_settings({folder, opt.config_file, "sqlite:cloud_database.sqlite3", {}, {}});
  if (settings.usage_error) {
    report.line = *settings.usage_error;
    return report;
  }
  config = std::move(settings.config);
  config.games_url.clear();  // the local games store in the temporary folder, never a server
  opt.data_dir = folder;
  opt.offline = true;
  engine = std::make_unique<engine::Engine>(*time);
  setup_services();
  report.status = VerifyReport::Status::Unfinished;  // set up, nothing played yet
  if (!opt.headless && !verify) {
    replay = std::move(read.replay);
    return report;
  }
  const engine::replay::Header& h = read.replay->header;
  if (h.output_width > 0 && opt.width <= 0) {
    opt.width = static_cast<int>(h.output_width);
    opt.height = static_cast<int>(h.output_height);
  }
  if (verify) opt.no_draw = true;
  if (!setup_offscreen()) return report;
  PlaybackHooks hooks;
  hooks.apply_setup = [this](const RunSetup& s) { apply_setup(s); };
  hooks.external = [this](ReplayOp op, const std::string& text) {
    if (op == ReplayOp::GrantReward) grant_reward();
    if (op == ReplayOp::AdEvent) ad_event(text);
  };
  hooks.before_frame = [](std::uint32_t) { return !quit_signal(); };
  report = play_replay(*read.replay, *engine, *time, hooks);
  replay = std::move(read.replay);
  return report;
}

VerifyReport GameApp::verify(std::span<const std::uint8_t> bytes) {
  Impl& i = *impl_;
  i.opt.headless = true;
  i.opt.verify_replay = "(bytes)";
  i.time = std::make_unique<engine::replay::TickTimeSource>();
  std::optional<engine::replay::Replay> replay;
  return i.play_bytes(bytes, true, replay);
}

VerifyReport verify_replay(std::span<const std::uint8_t> bytes,
                           const std::filesystem::path& executable, bool any_build) {
  Options o;
  o.any_build = any_build;
  GameApp app(std::move(o), executable);
  return app.verify(bytes);
}

int GameApp::Impl::view_replay(const engine::replay::Replay& replay) {
  engine::render::WindowOptions wo;
  wo.title = std::string(kWindowTitle) + " replay";
  wo.width = replay.header.output_width > 0 ? static_cast<int>(replay.header.output_width) : 540;
  wo.height = replay.header.output_height > 0 ? static_cast<int>(replay.header.output_height) : 960;
  device = engine::render::RenderDevice::create_window(wo);
  if (!device) {
    std::cerr << "korvan: no display for the replay; --verify-replay checks one headless.\n";
    return 1;
  }
  audio = std::make_unique<AudioBridge>(!opt.mute);
  engine->set_audio(audio->backend());
  prepare_game_scene();
  renderer = std::make_unique<engine::SceneRenderer>(*device);
  // Space pauses, . or Right steps a frame, + and - double and halve the
  // speed, F runs as fast as it goes, Escape or closing the window stops.
  double speed = 1.0, owed = 0.0;
  bool paused = false, fast = false, step = false, stop = false;
  std::size_t played = 0;
  // What the window shows is a replay, and how it plays: said on the
  // frame itself, over the game, not only in the title.
  const auto banner = [&] {
    std::string text = "REPLAY  x" + format_hundredths(static_cast<std::int64_t>(speed * 100)) +
                       (fast ? "  FAST" : "") + (paused ? "  PAUSED" : "");
    const float unit = static_cast<float>(device->output_size().y) / 960.0f;
    const float size = 26.0f * unit;
    device->set_screen_space();
    const engine::Vec2 extent = device->measure_text(text, size);
    device->fill_rect({8 * unit, 8 * unit, extent.x + 20 * unit, extent.y + 12 * unit},
                      engine::Color::hex(0x000000, 0.6f));
    device->draw_text(text, {18 * unit, 14 * unit}, size, engine::Color::hex(0xffd54a));
  };
  engine->on_render = [this, banner] {
    if (!draw_frames) return;
    renderer->draw(*engine);
    banner();
  };
  engine->on_present = [this] {
    if (draw_frames) device->present();
  };
  auto last = std::chrono::steady_clock::now();
  auto title = [&] {
    std::string t = std::string(kWindowTitle) + " replay  x" +
                    format_hundredths(static_cast<std::int64_t>(speed * 100)) +
                    (fast ? "  fast" : "") + (paused ? "  paused" : "") + "  frame " +
                    std::to_string(played) + "/" + std::to_string(replay.frames.size());
    SDL_SetWindowTitle(device->window(), t.c_str());
  };
  auto poll = [&] {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) stop = true;
      if (e.type != SDL_KEYDOWN) continue;
      switch (e.key.keysym.sym) {
        case SDLK_ESCAPE:
          stop = true;
          break;
        case SDLK_SPACE:
          paused = !paused;
          break;
        case SDLK_PERIOD:
        case SDLK_RIGHT:
          paused = true;
          step = true;
          break;
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
          speed = std::min(16.0, speed * 2.0);
          break;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
          speed = std::max(0.125, speed / 2.0);
          break;
        case SDLK_f:
          fast = !fast;
          break;
        default:
          break;
      }
      title();
    }
  };
  PlaybackHooks hooks;
  hooks.apply_setup = [this](const RunSetup& s) { apply_setup(s); };
  hooks.external = [this](ReplayOp op, const std::string& text) {
    if (op == ReplayOp::GrantReward) grant_reward();
    if (op == ReplayOp::AdEvent) ad_event(text);
  };
  hooks.before_frame = [&](std::uint32_t delta_ticks) {
    const double frame_seconds = static_cast<double>(delta_ticks) / engine::replay::kTicksPerSecond;
    while (true) {
      poll();
      if (stop || quit_signal()) return false;
      const auto now = std::chrono::steady_clock::now();
      if (!paused && !fast) owed += std::chrono::duration<double>(now - last).count() * speed;
      last = now;
      if (fast) {
        draw_frames = played % 8 == 0;
        break;
      }
      if (step) {
        step = false;
        draw_frames = true;
        break;
      }
      if (!paused && owed >= frame_seconds) {
        owed -= frame_seconds;
        // Far behind (a slow machine at a high speed): draw only the last.
        draw_frames = owed < frame_seconds;
        break;
      }
      if (paused) owed = 0.0;
      SDL_Delay(1);
    }
    ++played;
    if (played % 30 == 0) title();
    return true;
  };
  title();
  const VerifyReport report = play_replay(replay, *engine, *time, hooks);
  engine::log_info("Replay: " + report.line);
  // The last frame stays until the viewer is closed.
  paused = true;
  title();
  bool shown = false;
  while (!stop && !quit_signal()) {
    poll();
    if (!shown) {  // once more, to say it is paused
      shown = true;
      draw_frames = true;
      renderer->draw(*engine);
      banner();
      device->present();
    }
    SDL_Delay(16);
  }
  return 0;
}

}  // namespace korvan
