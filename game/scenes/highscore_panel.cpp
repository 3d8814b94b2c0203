/*
 * Builds the highscore table panel and the card that confirms a saved run, and runs that card. The
 * panel is a scaled container with a row template, and a prefab made by the same row builder goes
 * to the table behaviour. The card is built hidden; when the behaviour starts and finds a
 * SavedRun, it copies the run's data, shows the card and destroys the SavedRun. From then on each
 * update checks whether the store has kept the save, rewrites the texts if that answer changed,
 * and hides the card when its time is up or something is pressed.
 */
#include "game/scenes/highscore_panel.h"

#include "engine/core/number_text.h"
#include "engine/input/input.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/core/game_config.h"
#include "game/core/highscore_table.h"
#include "game/core/run_records.h"
#include "game/replay/replay_rows.h"
#include "game/ui/palette.h"
#include "game/ui/ui_kit.h"

namespace highscore_panel {

using engine::GameObject;
using ui_kit::Place;

namespace {

// Sizes before the container's scale of 2.3: on the panel a row is 874 units wide and about 67
// high.
constexpr float kRowWidth = 380.0f;
constexpr float kRowHeight = 29.0f;

// One row: position, score and name, a stripe on odd rows, a trophy.
void fill_row(GameObject& row) {
  engine::World& w = row.world();
  auto& e = row.add<engine::UIElement>();
  e.anchor = {0.5f, 1.0f};
  e.pivot = {0.5f, 1.0f};
  e.size = {kRowWidth, kRowHeight};
  GameObject& background =
      ui_kit::node(w, row, "background", {{0.5f, 0.5f}, {0, 0}, {kRowWidth, kRowHeight}});
  auto& stripe = background.add<engine::Image>();
  stripe.color = engine::Color::hex(0x1A2550, 0.8f);
  stripe.look = engine::Image::Look::RoundedRect;
  stripe.corner = 6.0f;
  GameObject& trophy = ui_kit::node(w, row, "trophy", {{0.0f, 0.5f}, {16, 0}, {18, 18}});
  auto& cup = trophy.add<engine::Image>();
  cup.look = engine::Image::Look::Circle;
  ui_kit::label(w, row, "posText", {{0.0f, 0.5f}, {70, 0}, {70, kRowHeight}}, "", 17,
                palette::kText, true);
  ui_kit::label(w, row, "scoreText", {{0.5f, 0.5f}, {-20, 0}, {120, kRowHeight}}, "", 17,
                palette::kText, true);
  auto& name =
      ui_kit::label(w, row, "nameText", {{1.0f, 0.5f}, {-10, 0}, {150, kRowHeight}, {1.0f, 0.5f}},
                    "", 16, palette::kText);
  name.align = engine::Text::Align::Right;
  name.ellipsis = true;  // a long name ends in "…" inside its column
}

}  // namespace

engine::GameObject& build(engine::World& w, engine::GameObject& parent, const std::string& name) {
  GameObject& panel =
      ui_kit::panel(w, parent, name, {{0.5f, 0.5f}, {0, -40}, {960, 940}}, palette::kPanel);
  ui_kit::label(w, panel, "HighscoreTitle", {{0.5f, 1.0f}, {0, -70}, {900, 90}}, "HIGHSCORES", 72,
                palette::kText, true);
  GameObject& container = ui_kit::node(w, panel, "highscoreEntryContainer",
                                       {{0.5f, 1.0f}, {0, -150}, {kRowWidth, 320}, {0.5f, 1.0f}});
  // Ten rows 31 units apart take 9 * 31 + 29 = 308 of the container's 320 units. Scaled, the
  // container is 874 by 736, inside the panel's 960 by 940; a larger scale or more rows needs
  // these numbers checked again.
  container.get<engine::UIElement>()->scale = 2.3f;
  GameObject& row_template = w.create("highscoreEntryTemplate", &container);
  fill_row(row_template);
  auto& table = panel.add<HighscoreTable>();
  table.entryTemplatePrefab = engine::Prefab("highscoreEntry", fill_row);
  // Replays: a tap on a row opens its run (game/replay/replay_rows.h).
  table.entryTemplatePrefab = korvan::opening_replay(table.entryTemplatePrefab);
  return panel;
}

}  // namespace highscore_panel

void SaveConfirmation::start() {
  engine::World& w = world();
  SavedRun* saved = w.find_component<SavedRun>(true);
  // Without a saved run the card stays hidden, as build_confirmation() left it, and update()
  // returns early.
  if (!saved || !card) return;
  rank_ = saved->rank;
  const auto* config = engine().service<GameConfig>();
  temporary_until_ = config ? config->temporary_until : std::string();
  if (detail) detail->set_text(engine::format_general(saved->score) + " s  \u00B7  " + saved->name);
  // Forces the first call to write the texts even if the store's answer equals the initial
  // `kept_`.
  shown_ = false;
  show_how_kept();
  card->set_active(true);
  left_ = shown_for;
  // Comes last because the score, name and rank are read from it above. Removing it keeps a later
  // menu from confirming the same run again.
  w.destroy(saved->object());
}

void SaveConfirmation::show_how_kept() {
  // The scene load that brought the menu waited for the store, so this is
  // what the disk did with the save (a store in memory keeps nothing).
  const bool kept = engine().prefs().persistent();
  // Called on each update while the card shows, but the texts are touched only on the first call
  // or when the answer flips. Both outcomes set the title, its colour and the rank line, so
  // nothing from the other state is left behind; the detail line is the same in both.
  if (shown_ && kept == kept_) return;
  shown_ = true;
  kept_ = kept;
  if (!kept) {
    if (title) title->set_text("NOT SAVED");
    if (title) title->color = palette::kButtonDanger;
    if (rank) rank->set_text("The disk did not take it; retrying");
    return;
  }
  if (title) title->set_text(rank_.new_best ? "NEW BEST!" : "SCORE SAVED");
  if (title)
    title->color = rank_.new_best ? korvan::colour_from_hex("FFD200") : palette::kButtonGood;
  // A non-empty `temporary_until_` takes the place of the usual rank text, so the player reads how
  // long the save lasts; the title may still say "NEW BEST!".
  if (rank)
    rank->set_text(!temporary_until_.empty()
                       ? "Saved: " + korvan::position_text(rank_.rank) + ", " + temporary_until_
                       : saved_rank_text(rank_));
}

void SaveConfirmation::update() {
  engine::GameObject* c = card.get();
  if (!c || !c->active()) return;
  show_how_kept();
  // Unscaled time, so a stopped or slowed game clock does not hold the card open. The count also
  // runs while the save is shown as not kept.
  left_ -= engine().clock().unscaled_delta();
  if (left_ <= 0.0f || engine().input().anything_pressed()) c->set_active(false);
}

namespace highscore_panel {

// The behaviour is added to `parent` and the card is only a reference, since the card is switched
// off at the end and start() switches it on. `shown_for` is read in start(), so a caller who wants
// another duration sets it on the returned object before then.
SaveConfirmation& build_confirmation(engine::World& w, engine::GameObject& parent) {
  // Between the subtitle and PLAY, clear of the controls beside it.
  GameObject& card = ui_kit::panel(w, parent, "SaveConfirmation",
                                   {{0.5f, 1.0f}, {0, -560}, {640, 176}}, palette::kCard);
  card.get<engine::UIElement>()->blocks_pointer = false;
  card.get<engine::Image>()->corner = 28.0f;
  auto& confirmation = parent.add<SaveConfirmation>();  // on a shown object, so it starts
  confirmation.card = card;
  confirmation.title =
      ui_kit::label(w, card, "SaveConfirmationTitle", {{0.5f, 1.0f}, {0, -40}, {600, 56}}, "", 46,
                    palette::kButtonGood, true);
  confirmation.rank = ui_kit::label(w, card, "SaveConfirmationRank",
                                    {{0.5f, 1.0f}, {0, -92}, {600, 40}}, "", 32, palette::kText);
  auto& detail = ui_kit::label(w, card, "SaveConfirmationDetail",
                               {{0.5f, 1.0f}, {0, -138}, {600, 36}}, "", 26, palette::kTextDim);
  detail.ellipsis = true;
  confirmation.detail = detail;
  card.set_active(false);
  return confirmation;
}

}  // namespace highscore_panel
