// The confirmation of a desktop share: where the screenshot went, and what
// the clipboard now holds.
#include "game/core/names.h"
#include "game/frontend/native_share.h"
#include "game/scenes/game_parts.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

// Everything hangs under the full-screen fill, which is also the returned confirmation, so
// activating that one object brings up the whole dialog.
SharePart build_share(engine::World& w, const HudPart& hud) {
  SharePart part;
  GameObject& background = ui_kit::fill(w, *hud.ui, "ShareConfirmation", palette::kDim, true);
  part.confirmation = background;
  GameObject& panel = ui_kit::panel(w, background, "SharePanel", {{0.5f, 0.5f}, {0, 0}, {940, 760}},
                                    palette::kPanel);
  ui_kit::label(w, panel, "ShareTitle", {{0.5f, 1.0f}, {0, -90}, {900, 90}}, "SCREENSHOT SAVED", 72,
                palette::kTurret, true);
  ui_kit::label(w, panel, "ShareSavedTo", {{0.5f, 1.0f}, {0, -185}, {900, 50}}, "saved to", 36,
                palette::kTextDim);
  // Starts empty for the caller to fill with the path. It sits between the lines at -185 and -330,
  // so the three read as one sentence.
  part.where = ui_kit::label(w, panel, "SharePath", {{0.5f, 1.0f}, {0, -245}, {900, 50}}, "", 30,
                             palette::kText);
  ui_kit::label(w, panel, "ShareOpened", {{0.5f, 1.0f}, {0, -330}, {900, 50}},
                "and opened in your picture viewer", 36, palette::kTextDim);
  ui_kit::label(w, panel, "ShareCopied", {{0.5f, 1.0f}, {0, -420}, {900, 50}},
                "Copied to the clipboard:", 36, palette::kTextDim);
  // Quotes the same constant the share code owns, so the wording shown follows it. Starting from a
  // std::string makes the plus signs join text.
  ui_kit::label(w, panel, "ShareText", {{0.5f, 1.0f}, {0, -480}, {900, 60}},
                std::string("\"") + NativeShare::kText + "\"", 44, palette::kText, true);
  part.ok = ui_kit::button(w, panel, "ShareOK", {{0.5f, 0.0f}, {0, 120}, {420, 130}}, "OK",
                           palette::kButtonGood, 60);
  // Ties OK to the pause action, so its key or button can dismiss the dialog without a pointer.
  part.ok->action = names::action::kPause;
  background.set_active(false);
  return part;
}

}  // namespace scenes
