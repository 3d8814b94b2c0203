// The revive menu: the offer to revive once or skip to the end of the run.
#include "engine/input/keys.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_system.h"
#include "game/core/names.h"
#include "game/scenes/game_parts.h"
#include "game/scenes/run_controls.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace scenes {

using engine::GameObject;

void ReviveRow::update() {
  GameObject* s = skip.get();
  GameObject* r = restart.get();
  if (!s || !r) return;
  // SKIP stands centred alone; with RESTART beside it the pair is centred.
  const bool both = r->active_self() && s->active_self();
  if (auto* e = s->get<engine::UIElement>()) e->anchored_position.x = both ? -180.0f : 0.0f;
  if (auto* e = r->get<engine::UIElement>()) e->anchored_position.x = both ? 180.0f : 0.0f;
}

ReviveMenuPart build_revive_menu(engine::World& w, const HudPart& hud) {
  ReviveMenuPart part;
  GameObject& ui = *hud.ui;
  GameObject& background =
      ui_kit::fill(w, ui, "ReviveBackground", engine::Color::hex(0x000000, 0.3f), true);
  background.set_active(false);
  part.background = background;
  GameObject& menu =
      ui_kit::panel(w, ui, "ReviveMenu", {{0.5f, 0.5f}, {0, 0}, {900, 1040}}, palette::kPanel);
  part.menu = menu;
  ui_kit::label(w, menu, "ReviveTitle", {{0.5f, 1.0f}, {0, -110}, {860, 110}}, "SHOT DOWN", 92,
                palette::kText, true);
  part.final_score = ui_kit::label(w, menu, "ReviveScore", {{0.5f, 1.0f}, {0, -210}, {860, 70}}, "",
                                   48, palette::kTurret, true);
  // The offer: revive or skip. Skip hides the whole offer, so the name entry
  // that follows stands alone.
  GameObject& offer = ui_kit::node(w, menu, "ReviveOffer", {});
  offer.get<engine::UIElement>()->stretch = true;
  part.offer = offer;
  // One centred column: the revive (or the line saying it is spent), its
  // rule, then SKIP alone or SKIP and RESTART side by side (ReviveRow).
  part.revive = ui_kit::button(w, offer, "Revive", {{0.5f, 1.0f}, {0, -420}, {620, 170}},
                               std::string(kReviveCaption), palette::kButtonGood, 72);
  auto& no_revive_left = ui_kit::label(w, offer, "ReviveText", {{0.5f, 1.0f}, {0, -420}, {680, 90}},
                                       "No revive left this run", 46, palette::kTextDim, true);
  no_revive_left.object().set_active(false);
  part.no_revive_left = no_revive_left;
  // Under REVIVE's key caption, clear of it.
  part.once = ui_kit::label(w, menu, "ReviveOnce", {{0.5f, 1.0f}, {0, -592}, {800, 60}},
                            std::string(kReviveLine), 36, palette::kTextDim);
  part.skip = ui_kit::button(w, offer, "Skip", {{0.5f, 1.0f}, {0, -770}, {320, 140}}, "SKIP",
                             palette::kButton, 56);
  auto& restart = ui_kit::button(w, menu, "Restart", {{0.5f, 1.0f}, {0, -770}, {320, 140}},
                                 "RESTART", palette::kButtonAccent, 50);
  restart.object().set_active(false);
  part.restart = restart;
  auto& row = menu.add<ReviveRow>();
  row.skip = part.skip->object();
  row.restart = restart.object();
  // Keyboard and controller: Enter / A press the focused control (Revive
  // when the menu opens), S / X skip, R / Y restart.
  part.skip->action = names::action::kSkip;
  restart.action = names::action::kRestart;
  // Revive is pressed by the focus ring's keys; Skip and Restart name the
  // keys and buttons their actions have.
  run_controls::key_hint(w, *part.revive, std::string(engine::key_name(engine::kPressKey)),
                         std::string(engine::pad_button_name(engine::kPressButton)));
  run_controls::key_hint(w, *part.skip, "S", "X");
  run_controls::key_hint(w, restart, "R", "Y");
  GameObject& notice = ui_kit::node(w, menu, "AdNotice", {{0.5f, 0.0f}, {0, 110}, {860, 70}});
  auto& notice_text = ui_kit::label(w, notice, "AdNoticeText", {{0.5f, 0.5f}, {0, 0}, {860, 70}},
                                    "", 36, palette::kButtonDanger);
  notice_text.ellipsis = true;
  part.notice_text = notice_text;
  notice.set_active(false);
  part.notice = notice;
  return part;
}

}  // namespace scenes
