// The main menu: title, play, the menu's controls, the share and store links,
// and the blobs that drift behind it.
#include "engine/core/world.h"
#include "engine/scene/particle_system.h"
#include "game/core/names.h"
#include "game/effects/ambient_motion.h"
#include "game/scenes/art.h"
#include "game/scenes/menu_art.h"
#include "game/scenes/menu_parts.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

namespace {

// A blob template: its look and `Blob1`, tuned slower than the defaults so a
// blob takes about twenty seconds to cross a phone screen.
engine::Prefab blob_template(const char* name, float radius, engine::Color color, float speed,
                             float turn) {
  return engine::Prefab(name, [radius, color, speed, turn](GameObject& root) {
    root.set_tag(names::tag::kBlob);
    art::add_sprite(root, menu_art::blob(radius, color), -50);
    auto& blob = root.add<Blob1>();
    blob.speed = speed;
    blob.rotspeed = turn;
  });
}

// The web behind the menus: sparser, slower and dimmer than the arena's, so
// it stays behind the buttons and text. The emitter box covers a landscape
// window too (22 units wide at a view height of 12.5).
constexpr int kWebParticles = 140;
constexpr float kWebWidth = 24.0f;
constexpr float kWebHeight = 22.0f;
constexpr float kWebLifeMin = 16.0f;  // seconds; a line lives for the first half
constexpr float kWebLifeMax = 26.0f;
constexpr float kWebSpeedMin = 0.05f;  // units per second
constexpr float kWebSpeedMax = 0.15f;
constexpr float kWebDotSize = 0.11f;
constexpr float kWebLineWidth = 0.08f;
constexpr engine::Color kWebDot = engine::Color::hex(0x4C66B8);
constexpr engine::Color kWebLine = engine::Color::hex(0x30437C);

}  // namespace

BackdropWebPart build_backdrop_web(engine::World& w, bool real_time) {
  BackdropWebPart part;
  GameObject& web = w.create("Web");
  auto& ps = web.add<engine::ParticleSystem>();
  ps.main.looping = true;
  ps.main.prewarm = true;  // a whole web from the first frame
  ps.main.use_unscaled_time = real_time;
  ps.main.start_lifetime = {kWebLifeMin, kWebLifeMax};
  ps.main.start_speed = {kWebSpeedMin, kWebSpeedMax};
  ps.main.start_size = {kWebDotSize, kWebDotSize};
  ps.main.start_color = kWebDot;
  ps.main.max_particles = kWebParticles;
  ps.emission.rate_over_time =
      static_cast<float>(kWebParticles) * 2.0f / (kWebLifeMin + kWebLifeMax);
  ps.shape.shape = engine::ParticleSystem::Shape::Box;
  ps.shape.box = {kWebWidth, kWebHeight};
  auto& dots = web.add<engine::ParticleSystemRenderer>();
  dots.order = -96;
  dots.segments = 6;
  GameObject& line = w.create("WebLine", &web);
  line.set_active(false);
  auto& lr = line.add<engine::LineRenderer>();
  lr.use_world_space = false;
  lr.width_multiplier = kWebLineWidth;
  lr.color = kWebLine;
  lr.order = -97;
  part.web = web;
  part.system = ps;
  part.line = lr;
  return part;
}

MenuCameraPart build_menu_camera(engine::World& w, engine::Vec2 start) {
  MenuCameraPart part;
  GameObject& camera = w.create("Main Camera");
  camera.transform().set_position(start);
  auto& cam = camera.add<engine::Camera2D>();
  cam.view_height = 12.5f;
  cam.min_view_width = 11.6f;
  cam.background = palette::kBackground;
  cam.clear = engine::Camera2D::Clear::Skybox;
  cam.skybox = menu_art::sky();
  part.camera = camera;
  part.cam = cam;
  return part;
}

MainMenuPart build_main_menu(engine::World& w) {
  MainMenuPart part;
  part.b1 = blob_template("Blob1a", 1.1f, engine::Color::hex(0x2BB3C9, 0.55f), 0.010f, 0.35f);
  part.b2 = blob_template("Blob1b", 0.8f, engine::Color::hex(0xFF4FA3, 0.45f), 0.014f, -0.5f);
  part.b3 = blob_template("Blob1c", 1.4f, engine::Color::hex(0x6B5BFF, 0.40f), 0.008f, 0.25f);
  // Left of the view, so blobs drift in across the menu.
  const struct {
    const char* name;
    engine::Vec2 at;
    float turn;
  } points[] = {{"spawnpoint1Blob1", {-8.5f, 3.6f}, 20.0f},
                {"spawnpoint2Blob1", {-8.5f, -1.2f}, -35.0f},
                {"spawnpoint3Blob1", {-8.5f, -4.8f}, 60.0f}};
  engine::ObjectRef* refs[] = {&part.spawn1, &part.spawn2, &part.spawn3};
  for (int i = 0; i < 3; ++i) {
    GameObject& p = w.create(points[i].name);
    p.transform().set_position(points[i].at);
    p.transform().set_rotation(points[i].turn);
    *refs[i] = p;
  }

  GameObject& ui = ui_kit::canvas(w, "MenuUI");
  part.canvas = ui;
  GameObject& menu = ui_kit::node(w, ui, "MainMenu", {});
  menu.get<engine::UIElement>()->stretch = true;
  part.panel = menu;
  part.title = ui_kit::label(w, menu, "Title", {{0.5f, 1.0f}, {0, -280}, {1000, 240}}, "KORVAN",
                             200, palette::kTurret, true);
  ui_kit::label(w, menu, "Tagline", {{0.5f, 1.0f}, {0, -430}, {1000, 80}}, "hold the centre", 52,
                palette::kTextDim);

  // The notifications: three lines under the tagline, empty until the
  // database answers, and the control that asks again.
  GameObject& notes =
      ui_kit::node(w, menu, "Notifications", {{0.5f, 1.0f}, {0, -565}, {1000, 150}});
  part.notifications = notes;
  engine::Ref<engine::Text>* lines[] = {&part.n1, &part.n2, &part.n3};
  const char* line_names[] = {"Notification1", "Notification2", "Notification3"};
  for (int i = 0; i < 3; ++i) {
    auto& line = ui_kit::label(w, notes, line_names[i],
                               {{0.0f, 1.0f}, {0, -25.0f - 50.0f * i}, {680, 50}, {0.0f, 0.5f}}, "",
                               38, i == 0 ? palette::kText : palette::kTextDim);
    line.align = engine::Text::Align::Left;
    *lines[i] = line;
  }
  part.refresh = ui_kit::button(w, notes, "Refresh", {{1.0f, 0.5f}, {-150, 0}, {300, 100}},
                                "REFRESH NEWS", palette::kButton, 28);

  part.play = ui_kit::button(w, menu, "Play", {{0.5f, 0.5f}, {0, 170}, {640, 200}}, "PLAY",
                             palette::kButtonGood, 96);
  part.highscores = ui_kit::button(w, menu, "Highscores", {{0.5f, 0.5f}, {0, -40}, {640, 140}},
                                   "HIGHSCORES", palette::kButton, 54);
  part.achievements =
      ui_kit::button(w, menu, "Achievements", {{0.5f, 0.5f}, {-165, -210}, {310, 130}}, "AWARDS",
                     palette::kButton, 46);
  part.leaderboard = ui_kit::button(w, menu, "Leaderboard", {{0.5f, 0.5f}, {165, -210}, {310, 130}},
                                    "RANKS", palette::kButton, 46);
  // Options share their row with the power-up store (store_part.cpp).
  part.options = ui_kit::button(w, menu, "Options", {{0.5f, 0.5f}, {-165, -380}, {310, 130}},
                                "OPTIONS", palette::kButton, 46);

  // The share row: the feed dialog, the tweet and the store page.
  ui_kit::label(w, menu, "ShareCaption", {{0.5f, 0.0f}, {0, 420}, {900, 60}}, "tell a friend", 40,
                palette::kTextDim);
  part.fb = ui_kit::button(w, menu, "FB", {{0.5f, 0.0f}, {-230, 320}, {200, 120}}, "FEED",
                           palette::kButtonAccent, 40);
  part.twitter = ui_kit::button(w, menu, "Twitter", {{0.5f, 0.0f}, {0, 320}, {200, 120}}, "TWEET",
                                palette::kButtonAccent, 40);
  part.quimbel = ui_kit::button(w, menu, "QUIMBEL", {{0.5f, 0.0f}, {230, 320}, {200, 120}},
                                "GAME PAGE", palette::kButtonAccent, 30);
  part.exit = ui_kit::button(w, menu, "Quit", {{0.5f, 0.0f}, {0, 150}, {360, 110}}, "QUIT",
                             palette::kButtonDanger, 46);

  // Above the title, clear of every screen's controls, and over the options
  // and the games-service screens too.
  GameObject& notices = ui_kit::canvas(w, "NoticeUI", 110);
  auto& notice = ui_kit::label(w, notices, "LinkNotice", {{0.5f, 1.0f}, {0, -80}, {1000, 60}}, "",
                               40, palette::kWarning);
  notice.object().set_active(false);
  part.link_notice = notice;
  return part;
}

}  // namespace scenes
