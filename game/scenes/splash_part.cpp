// The splash scene (0): the title over turning rays, the web and the
// starfield; the menu follows after 3.5 s (`tamsu`), or at once on any key,
// click or tap. The splash runs at time scale 1, so its colours cycle: the
// backgrounds flash round the colour wheel in the first tenth of a second
// and hand over to the calm one, and the rays, the web's dots and the title
// run once round the wheel over the 3.5 s.
#include "engine/core/scene_manager.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "game/core/names.h"
#include "game/effects/ambient_motion.h"
#include "game/effects/hue_shift.h"
#include "game/frontend/scene_flow.h"
#include "game/scenes/art.h"
#include "game/scenes/menu_art.h"
#include "game/scenes/menu_parts.h"
#include "game/scenes/menu_wiring.h"
#include "game/scenes/scene_helpers.h"
#include "game/scenes/scenes.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

namespace {

// The hue runs once round the wheel in the splash's 3.5 s (h × t × speed
// reaches 0.98); past 7/6 it would be black, which a splash never reaches.
constexpr float kHueRate = 0.028f;
constexpr float kHueSaturation = 0.5f;

// The start-up backgrounds behind the title: one runs round the colour wheel
// and switches off, the other runs backwards from red and hands over to
// `bg1`, the calm glow that stays.
void build_backgrounds(engine::World& w) {
  GameObject& calm = w.create("bg1");
  calm.transform().set_position({0.0f, 0.8f});
  art::add_sprite(calm, menu_art::halo(5.5f, palette::kBackgroundGlow.with_alpha(0.9f)), -70);
  calm.set_active(false);

  GameObject& flash = w.create("Background");
  flash.transform().set_position({0.0f, 0.8f});
  auto& flash_sprite =
      art::add_sprite(flash, menu_art::halo(6.0f, engine::Color::white().with_alpha(0.25f)), -72);
  flash.add<BackgroundHueShift>().r = flash_sprite;

  GameObject& second = w.create("Background2");
  second.transform().set_position({0.0f, 0.8f});
  auto& second_sprite =
      art::add_sprite(second, menu_art::halo(4.5f, engine::Color::white().with_alpha(0.3f)), -71);
  auto& hand_over = second.add<BackgroundHueShift2>();
  hand_over.r = second_sprite;
  hand_over.bg1 = calm;
}

}  // namespace

void build_splash(engine::Engine& engine) {
  engine::World& w = engine.world();
  // The camera glides up onto the title during the first second.
  MenuCameraPart camera = build_menu_camera(w, {0.0f, -1.2f});
  camera.camera->add<CameraMoveTry>().cam = camera.cam;
  build_backgrounds(w);
  // The splash runs on game time at scale 1, so its web needs no real time.
  wire_backdrop_web(build_backdrop_web(w, false), {2.6f, kHueRate, kHueSaturation * 0.6f});

  // Behind the title (which stands 120 canvas units above the centre).
  GameObject& rays = w.create("Rays");
  rays.transform().set_position({0.0f, 0.8f});
  auto& rays_sprite = art::add_sprite(
      rays, menu_art::rays(14, 9.0f, engine::Color::white().with_alpha(0.07f)), -60);
  rays.add<Rays>().rot = 0.02f;  // a slow turn: a little over 7 degrees a second
  auto& rays_hue = rays.add<HueShift>();
  rays_hue.h = kHueRate;
  rays_hue.s = kHueSaturation;

  GameObject& ui = ui_kit::canvas(w, "SplashUI");
  // The title wears the rays' hue.
  auto& title = ui_kit::label(w, ui, "Title", {{0.5f, 0.5f}, {0, 120}, {1000, 240}}, "KORVAN", 210,
                              engine::Color::white(), true);
  tint_title(title, engine::Ref<engine::Renderer>(rays_sprite));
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
  // The menu's preparation (its glyph atlases), one step a frame while the
  // splash shows; the menu's load then finds it done. A step whose work is
  // done costs nothing, so the load may run them all again.
  GameObject& ahead = w.create("MenuPreparation");
  ahead.add<scene_helpers::EveryFrame>().fn = [e, next = std::size_t{0}]() mutable {
    const auto steps = e->scenes().preparation(names::scene::kMenu);
    if (next >= steps.size()) return;
    const engine::PreparationStep& step = steps[next++];
    if (!step.worker && step.main) step.main(*e);
  };
}

}  // namespace scenes
