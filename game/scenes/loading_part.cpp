// The loading screen: the steady dots and a bar of the load's progress.
#include "engine/core/world.h"
#include "game/scenes/menu_parts.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

LoadingPart build_loading(engine::World& w) {
  LoadingPart part;
  GameObject& screen = ui_kit::canvas(w, "LoadingUI", 4);
  GameObject& load = ui_kit::fill(w, screen, "LoadScreen", palette::kBackground, true);
  part.screen = load;
  ui_kit::label(w, load, "LoadingTitle", {{0.5f, 0.5f}, {0, 160}, {900, 120}}, "LOADING", 96,
                palette::kTurret, true);
  // The label's text before the first cycle shows for the first 0.5 s.
  part.dots = ui_kit::label(w, load, "LoadingDots", {{0.5f, 0.5f}, {0, 40}, {600, 100}}, ". . .",
                            130, palette::kText, true);
  part.bar_width = 640.0f;
  // Corners of half the height make round ends; a larger radius would fold
  // them into points.
  GameObject& bar =
      ui_kit::panel(w, load, "LoadingBar", {{0.5f, 0.5f}, {0, -80}, {part.bar_width + 16, 40}},
                    palette::kPanelEdge);
  bar.get<engine::Image>()->corner = 20.0f;
  GameObject& fill = ui_kit::panel(
      w, load, "LoadingBarFill", {{0.5f, 0.5f}, {-part.bar_width / 2, -80}, {0, 24}, {0.0f, 0.5f}},
      palette::kTurret);
  fill.get<engine::Image>()->corner = 12.0f;
  part.bar_fill = *fill.get<engine::UIElement>();
  ui_kit::label(w, load, "LoadingHint", {{0.5f, 0.0f}, {0, 220}, {1000, 70}},
                "hold the centre for as long as you can", 42, palette::kTextDim);
  load.set_active(false);
  return part;
}

}  // namespace scenes
