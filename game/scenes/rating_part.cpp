// The rating prompt: rate the game now, or be asked again at a later visit.
#include "engine/core/world.h"
#include "game/scenes/menu_parts.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

// The dimmed fill is the parent of the whole prompt and is what the part returns as its screen, so
// switching that one object shows or hides everything. No click handlers are attached here; the
// caller gets both buttons to wire.
RatingPart build_rating(engine::World& w) {
  RatingPart part;
  GameObject& screen = ui_kit::canvas(w, "RatingUI", 3);
  GameObject& dim = ui_kit::fill(w, screen, "RatingScreen", palette::kDim, true);
  part.screen = dim;
  GameObject& panel =
      ui_kit::panel(w, dim, "RatingPanel", {{0.5f, 0.5f}, {0, 0}, {860, 860}}, palette::kCard);
  ui_kit::label(w, panel, "RatingTitle", {{0.5f, 1.0f}, {0, -120}, {800, 110}}, "ENJOYING IT?", 84,
                palette::kTurret, true);
  ui_kit::label(w, panel, "RatingLine1", {{0.5f, 1.0f}, {0, -250}, {800, 64}},
                "A rating helps other pilots", 44, palette::kText);
  // 65 units below the first line, which is 64 tall, so the two read as one sentence without
  // overlapping.
  ui_kit::label(w, panel, "RatingLine2", {{0.5f, 1.0f}, {0, -315}, {800, 64}}, "find the ring.", 44,
                palette::kText);
  part.rate_now = ui_kit::button(w, panel, "RateNow", {{0.5f, 0.0f}, {0, 300}, {620, 150}},
                                 "RATE NOW", palette::kButtonGood, 60);
  part.rate_later = ui_kit::button(w, panel, "RateLater", {{0.5f, 0.0f}, {0, 130}, {620, 120}},
                                   "LATER", palette::kButton, 50);
  // Hidden until something activates the returned screen.
  dim.set_active(false);
  return part;
}

}  // namespace scenes
