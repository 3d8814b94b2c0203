// The splash scene (0): the title over turning rays and the starfield; the
// menu follows after 3.5 s (`tamsu`), or at once on any key, click or tap.
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "game/core/names.h"
#include "game/effects/ambient_motion.h"
#include "game/frontend/scene_flow.h"
#include "game/scenes/art.h"
#include "game/scenes/menu_art.h"
#include "game/scenes/menu_parts.h"
#include "game/scenes/scene_helpers.h"
#include "game/scenes/scenes.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

void build_splash(engine::Engine& engine) {
  engine::World& w = engine.world();
  // The camera glides up onto the title during the first second.
  MenuCameraPart camera = build_menu_camera(w, {0.0f, -1.2f});
  camera.camera->add<CameraMoveTry>().cam = camera.cam;

  // Behind the title (which stands 120 canvas units above the centre).
  GameObject& rays = w.create("Rays");
  rays.transform().set_position({0.0f, 0.8f});
  art::add_sprite(rays, menu_art::rays(14, 9.0f, palette::kTurret.with_alpha(0.07f)), -60);
  rays.add<Rays>().rot = 0.02f;  // a slow turn: a little over 7 degrees a second

  GameObject& ui = ui_kit::canvas(w, "SplashUI");
  ui_kit::label(w, ui, "Title", {{0.5f, 0.5f}, {0, 120}, {1000, 240}}, "KORVAN", 210,
                palette::kTurret, true);
  ui_kit::label(w, ui, "Tagline", {{0.5f, 0.5f}, {0, -40}, {1000, 80}}, "hold the centre", 54,
                palette::kTextDim);
  // Sized and lit to read on a landscape screen too, where the canvas is
  // scaled to the short side.
  ui_kit::label(w, ui, "SkipHint", {{0.5f, 0.0f}, {0, 140}, {1000, 60}}, "press any key to skip",
                46, palette::kTextDim.with_alpha(0.8f));

  GameObject& splash = w.create("Splash");
  splash.add<tamsu>();
  // A desktop player expects a key to skip the wait.
  engine::Engine* e = &engine;
  splash.add<scene_helpers::EveryFrame>().fn = [e] {
    if (e->input().anything_pressed() && !e->scenes().load_pending())
      e->scenes().load(names::scene::kMenu);
  };
}

}  // namespace scenes
