// The game scene (build index names::scene::kGame): the arena, the turret,
// the spawners, the in-game interface, the revive menu with the end-of-run
// panel and its share controls, the pause menu and the share confirmation, built from parts and
// then wired. Layout and tuned values are described in docs/SCENE.md.
#include "engine/core/world.h"
#include "engine/render/render_device.h"
#include "game/frontend/games_screens.h"
#include "game/frontend/options_screen.h"
#include "game/frontend/play_services.h"
#include "game/scenes/game_parts.h"
#include "game/scenes/game_wiring.h"
#include "game/scenes/power_up_time.h"
#include "game/scenes/scenes.h"
#include "game/ui/achievement_toast.h"

namespace scenes {

void build_game(engine::Engine& engine) {
  engine::World& w = engine.world();
  // The player's volumes reach every sound of the scene.
  options::apply_stored(engine);

  // The parts, in the order their objects are created.
  GameParts parts;
  parts.camera = build_camera(engine);
  if (parts.camera.shake) parts.camera.shake->on = options::screen_shake(engine);
  parts.arena = build_arena(w);
  parts.turret = build_turret(w);
  parts.spawners = build_spawners(w);
  parts.sounds = build_sounds(engine);
  parts.hud = build_hud(w);
  parts.revive = build_revive_menu(w, parts.hud);
  parts.run_end = build_run_end(w, parts.hud, parts.revive);
  parts.pause = build_pause_menu(w, parts.hud);
  parts.share = build_share(w, parts.hud);

  // The behaviours that run the scene, family by family.
  wire_spawners(parts);
  GameBehaviours made;
  made.ripple = wire_ripple(w, parts);
  wire_backdrop_effects(parts);
  made.run = wire_run_controller(w, parts);
  wire_turret(parts, made);
  made.score = wire_score(w, parts, made);
  made.pause = wire_pause_menu(parts, made);
  made.in_game = wire_advertising(w, parts, made);
  made.share = wire_sharing(w, parts, made);
  w.create("PlayServices").add<PlayServices>();
  w.create("GamesScreens").add<GamesScreens>();
  wire_controls(parts, made);
  wire_power_up_time(w, parts, made);
  // Unlocked achievements under the score, the power-ups and the pause
  // control; while a menu is up, at the very top instead, over the score
  // the menu's backdrop covers and clear of every menu's panel and controls.
  AchievementToastView& toast = achievement_toast::build(w, 415);
  toast.aside_top = 30;
  toast.menus = {parts.pause.background, parts.revive.background, parts.share.confirmation};
}

std::span<const TextLook> game_text_looks() {
  // tests/game/scenes/game_text_looks_test.cpp holds this list to the scene.
  static constexpr TextLook kLooks[] = {
      // Captions, labels and the run-end messages.
      {16, false},
      {24, false},  // the offline banner
      {28, false},  // the key captions under the controls
      {30, false},
      {34, false},
      {36, false},
      {52, false},
      // Counters, buttons, titles and the score.
      {17, true},
      {32, true},
      {34, true},
      {40, true},
      {44, true},
      {46, true},
      {48, true},
      {50, true},
      {52, true},
      {56, true},
      {60, true},
      {64, true},
      {72, true},
      {92, true},
      {96, true},
      {110, true},
      {128, true},
  };
  return kLooks;
}

std::vector<engine::PreparationStep> render_preparation(engine::render::RenderDevice& device) {
  std::vector<engine::PreparationStep> steps = text_preparation(device, game_text_looks());
  engine::render::RenderDevice* d = &device;
  steps.push_back({{}, [d](engine::Engine&) { d->prepare_glow(); }});
  steps.push_back({{}, [d](engine::Engine&) { d->prepare_backdrop(); }});
  steps.push_back({{}, [d](engine::Engine&) { d->prepare_ripple(); }});
  return steps;
}

}  // namespace scenes
