// The menu scene (1), built from parts and then wired, as the game scene is.
// One line per part and per wiring: a new screen adds its own.
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/render/render_device.h"
#include "game/core/names.h"
#include "game/frontend/games_screens.h"
#include "game/frontend/options_screen.h"
#include "game/scenes/menu_parts.h"
#include "game/scenes/menu_wiring.h"
#include "game/scenes/scenes.h"
#include "game/scenes/store_part.h"
#include "game/ui/achievement_toast.h"

namespace scenes {

void build_menu(engine::Engine& engine) {
  engine::World& w = engine.world();
  // The player's volumes reach every sound of the scene.
  options::apply_stored(engine);

  // The parts, in the order their objects are created.
  MenuParts parts;
  parts.camera = build_menu_camera(w, {0.0f, 0.0f});
  parts.web = build_backdrop_web(w, true);
  parts.main = build_main_menu(w);
  parts.highscores = build_highscores(w);
  parts.options = build_options(w);
  parts.rating = build_rating(w);
  parts.loading = build_loading(w);

  // The behaviours that run the scene, family by family.
  MenuBehaviours made;
  made.manager = wire_scene_flow(w, parts);
  made.menu = wire_main_menu(w, parts);
  wire_online(w, parts, made);
  wire_ambient(parts);
  wire_menu_controls(parts, made);
  wire_menu_focus(parts);
  w.create("GamesScreens").add<GamesScreens>();

  // The store screen and the menu's advertising glue (game/scenes/store_part.h).
  add_store_to_menu(w, *parts.main.canvas, *parts.main.panel,
                    {{0.5f, 0.5f}, {165, -380}, {310, 130}});
  // Unlocked achievements, above the title.
  achievement_toast::build(w, 24);
}

std::span<const TextLook> menu_text_looks() {
  // tests/game/scenes/menu_text_looks_test.cpp holds this list to the scene.
  static constexpr TextLook kLooks[] = {
      // Captions, notices, rows of the tables, the options' texts.
      {16, false},
      {25, false},  // an achievement's description
      {26, false},
      {30, false},
      {32, false},
      {36, false},
      {38, false},
      {40, false},
      {42, false},
      {44, false},
      {52, false},
      // Buttons, titles, counters.
      {17, true},
      {26, true},
      {28, true},  // an achievement's state
      {30, true},
      {32, true},
      {34, true},
      {40, true},
      {44, true},
      {46, true},
      {48, true},
      {50, true},
      {52, true},
      {54, true},
      {56, true},
      {60, true},
      {64, true},
      {70, true},
      {72, true},
      {84, true},
      {88, true},
      {90, true},
      {96, true},
      {130, true},
      {150, true},
      {200, true},
  };
  return kLooks;
}

std::vector<engine::PreparationStep> menu_preparation(engine::render::RenderDevice& device) {
  // All of them fit in the splash's frames.
  std::vector<engine::PreparationStep> steps = text_preparation(device, menu_text_looks());
  engine::render::RenderDevice* d = &device;
  steps.push_back({{}, [d](engine::Engine&) { d->prepare_glow(); }});
  return steps;
}

void register_all(engine::SceneManager& scenes) {
  scenes.add(names::scene::kSplash, build_splash);
  scenes.add(names::scene::kMenu, build_menu);
  scenes.add(names::scene::kGame, build_game);
  // The game scene's preparation (its sounds, glyph atlases and glow) is
  // registered by the app, which owns the devices, and takes a fraction of
  // a second. The loading screen still stays for 1.25 s: its dots change
  // every half second and the first dot appears at 1 s, so a shorter load
  // would show the label's first text and a blank, never a dot.
  scenes.set_min_load_seconds(names::scene::kGame, 1.25);
}

}  // namespace scenes
