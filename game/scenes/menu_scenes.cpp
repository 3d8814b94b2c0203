// The splash scene (0) and the menu scene (1). The menu is the plain one a run
// returns to: play, highscores, and the games service's two screens.
#include "engine/core/scene_manager.h"
#include "engine/platform/application.h"
#include "engine/runtime/engine.h"
#include "engine/scene/components.h"
#include "game/core/names.h"
#include "game/frontend/games_screens.h"
#include "game/scenes/art.h"
#include "game/scenes/highscore_panel.h"
#include "game/scenes/scene_helpers.h"
#include "game/scenes/scenes.h"
#include "game/scenes/store_part.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"
#include "services/games/games_service.h"

namespace scenes {

using engine::GameObject;

namespace {

GameObject& backdrop_camera(engine::World& w) {
  GameObject& camera = w.create("Main Camera");
  auto& cam = camera.add<engine::Camera2D>();
  cam.view_height = 12.5f;
  cam.min_view_width = 11.6f;
  cam.background = palette::kBackground;
  GameObject& backdrop = w.create("Backdrop");
  art::add_sprite(backdrop, art::backdrop(), -100);
  return camera;
}

}  // namespace

void build_splash(engine::Engine& engine) {
  engine::World& w = engine.world();
  backdrop_camera(w);
  GameObject& ui = ui_kit::canvas(w, "SplashUI");
  ui_kit::label(w, ui, "Title", {{0.5f, 0.5f}, {0, 120}, {1000, 240}}, "KORVAN", 210,
                palette::kTurret, true);
  ui_kit::label(w, ui, "Tagline", {{0.5f, 0.5f}, {0, -40}, {1000, 80}}, "hold the centre", 54,
                palette::kTextDim);
  auto& load = w.create("Splash").add<scene_helpers::LoadAfter>();
  load.scene = names::scene::kMenu;
  load.seconds = 3.5f;
}

void build_menu(engine::Engine& engine) {
  engine::World& w = engine.world();
  backdrop_camera(w);
  GameObject& ui = ui_kit::canvas(w, "MenuUI");
  GameObject& mainmenu = ui_kit::node(w, ui, "MainMenu", {});
  mainmenu.get<engine::UIElement>()->stretch = true;
  ui_kit::label(w, mainmenu, "Title", {{0.5f, 1.0f}, {0, -360}, {1000, 240}}, "KORVAN", 200,
                palette::kTurret, true);
  ui_kit::label(w, mainmenu, "Tagline", {{0.5f, 1.0f}, {0, -520}, {1000, 80}}, "survive the ring",
                52, palette::kTextDim);

  auto& play = ui_kit::button(w, mainmenu, "Play", {{0.5f, 0.5f}, {0, 80}, {620, 190}}, "PLAY",
                              palette::kButtonGood, 90);
  play.action = "fire";
  auto& scores = ui_kit::button(w, mainmenu, "Highscores", {{0.5f, 0.5f}, {0, -140}, {620, 150}},
                                "HIGHSCORES", palette::kButton, 56);
  auto& achievements =
      ui_kit::button(w, mainmenu, "Achievements", {{0.5f, 0.5f}, {0, -320}, {620, 150}},
                     "ACHIEVEMENTS", palette::kButton, 56);
  auto& leaderboard =
      ui_kit::button(w, mainmenu, "Leaderboard", {{0.5f, 0.5f}, {0, -500}, {620, 150}},
                     "LEADERBOARD", palette::kButton, 56);
  auto& quit = ui_kit::button(w, mainmenu, "Quit", {{0.5f, 0.0f}, {0, 150}, {360, 120}}, "QUIT",
                              palette::kButtonDanger, 48);

  // The highscore screen: made when first shown, so the table is read then.
  GameObject& highscore = ui_kit::fill(w, ui, "HighScore", palette::kDim, true);
  highscore_panel::build(w, highscore, "HighscoreTable");
  auto& back = ui_kit::button(w, highscore, "Back", {{0.5f, 0.0f}, {0, 170}, {420, 140}}, "BACK",
                              palette::kButton, 56);
  back.action = "pause";
  highscore.set_active(false);

  engine::Engine* e = &engine;
  engine::ObjectRef main_ref(mainmenu), high_ref(highscore);
  play.on_click.push_back([e] { e->scenes().load(names::scene::kGame); });
  scores.on_click.push_back([main_ref, high_ref] {
    if (main_ref) main_ref->set_active(false);
    if (high_ref) high_ref->set_active(true);
  });
  back.on_click.push_back([main_ref, high_ref] {
    if (high_ref) high_ref->set_active(false);
    if (main_ref) main_ref->set_active(true);
  });
  achievements.on_click.push_back([e] {
    if (auto* g = e->service<services::games::GamesService>()) g->show_achievements_ui();
  });
  leaderboard.on_click.push_back([e] {
    if (auto* g = e->service<services::games::GamesService>()) g->show_leaderboard_ui();
  });
  quit.on_click.push_back([e] {
    if (e->application()) e->application()->quit();
  });
  w.create("GamesScreens").add<GamesScreens>();

  // The store screen and the menu's advertising glue (game/scenes/store_part.h).
  add_store_to_menu(w, ui, mainmenu, {{0.5f, 0.5f}, {0, -680}, {620, 130}});
}

void register_all(engine::SceneManager& scenes) {
  scenes.add(names::scene::kSplash, build_splash);
  scenes.add(names::scene::kMenu, build_menu);
  scenes.add(names::scene::kGame, build_game);
}

}  // namespace scenes
