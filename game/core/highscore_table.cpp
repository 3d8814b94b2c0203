/*
 * Fills the highscore panel with up to ten rows and appends entries to the stored table. awake
 * uses the list a worker has sorted ahead if the stored text is still the same; otherwise it loads
 * and sorts on the spot, first writing placeholder entries when there is no table. Each entry
 * shown becomes an instance of the row template, placed by how many rows exist already. prepare
 * helps only when called before awake, by HighscorePreparation::start or by a save that has just
 * finished.
 */
#include "game/core/highscore_table.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "engine/core/log.h"
#include "engine/core/number_text.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/prefs/preferences.h"
#include "engine/runtime/engine.h"
#include "engine/ui/ui.h"
#include "game/core/highscore_saves.h"
#include "game/core/names.h"
#include "game/core/unreadable_table.h"

namespace {

// Serves as the number of sort passes as well as the number of rows. Showing more rows than passes
// would show entries that are not in order.
constexpr std::size_t kRows = 10;
constexpr float kRowPitch = 31.0f;

engine::GameObject* child(engine::GameObject& row, std::string_view name) {
  return row.transform().find_child(name);
}

template <class T>
T* child_component(engine::GameObject& row, std::string_view name) {
  engine::GameObject* c = child(row, name);
  return c ? c->get<T>() : nullptr;
}

}  // namespace

// nullopt means the text is unreadable and could not be kept aside, so the caller must not write
// over it. no_table is set when there was no text, or when an unreadable one has been kept aside
// and a fresh table may take its place.
std::optional<Highscores> HighscoreTable::load_table(bool& no_table) {
  const std::string stored = engine().prefs().get_string(names::pref::kHighscoreTable);
  korvan::HighscoreTableRead read = korvan::read_highscore_table(stored);
  no_table = read.status == korvan::TableRead::NoTable;
  if (read.status != korvan::TableRead::Unreadable) return std::move(read.table);

  engine::Application* app = engine().application();
  if (!app) {
    engine::log_error(
        "The stored highscore table could not be read, and there is no data folder to keep it in");
    return std::nullopt;
  }
  if (!set_aside_unreadable_table(app->data_folder(), stored)) return std::nullopt;
  no_table = true;
  return Highscores{};
}

void HighscoreTable::AddHighscoreEntry(float score, const std::string& name) {
  auto& prefs = engine().prefs();
  // What this copy holds: an unreadable text is kept aside here, once.
  const std::string held = prefs.get_string(names::pref::kHighscoreTable);
  bool no_table = false;
  // Called for its check and for keeping a bad text aside; the parsed table is dropped, since
  // append_entry reads the store again.
  if (!load_table(no_table)) {
    engine::log_error("The highscore of " + engine::format_general(score) + " was not stored");
    return;
  }
  engine::Application* app = engine().application();
  // Without an application there is no folder, and append_entry then refuses to replace an
  // unreadable text other than held.
  std::optional<std::filesystem::path> folder;
  if (app) folder = app->data_folder();
  // Appended to the table as stored when the entry is written, so entries
  // another copy saved meanwhile stay.
  prefs.update_string(names::pref::kHighscoreTable,
                      korvan::append_entry(HighscoreEntry{score, name},
                                           std::make_shared<const std::string>(held), folder));
  prefs.save();
}

void HighscoreTable::awake() {
  // Either object may be missing. Without a container, CreateHighscoreEntryTransform returns at
  // once and no rows are made.
  engine::GameObject* container = transform().find_child("highscoreEntryContainer");
  engine::GameObject* row_template =
      container ? container->transform().find_child("highscoreEntryTemplate") : nullptr;
  entryContainer = container;
  entryTemplate = row_template;
  // The template sits among the rows, so it is hidden to keep it from showing as one.
  if (row_template) row_template->set_active(false);

  // Read and sorted ahead on a worker, as it is stored now: ten rows to make.
  if (prepared_.valid()) {
    const std::string stored = engine().prefs().get_string(names::pref::kHighscoreTable);
    // An empty result falls through to the ordinary load below.
    if (std::optional<std::vector<HighscoreEntry>> best = take_prepared(stored)) {
      highscoreEntryTransformList = {};
      for (const HighscoreEntry& entry : *best)
        CreateHighscoreEntryTransform(entry, entryContainer, highscoreEntryTransformList);
      return;
    }
  }

  bool no_table = false;
  std::optional<Highscores> table = load_table(no_table);
  if (table && no_table) {
    engine::log_info("Initializing table with default values...");
    // An unreadable text has just been kept aside, so the defaults may go
    // over it.
    engine().prefs().set_string(names::pref::kHighscoreTable, "");
    // The placeholders take the same path as real entries, each call appending one to the stored
    // text.
    for (int n = 0; n < 6; ++n) AddHighscoreEntry(0, "...");
    // Loaded again because the table in hand is still the empty one from before the placeholders.
    table = load_table(no_table);
  }
  // A text that could not be kept aside is left alone: show no rows.
  std::vector<HighscoreEntry> list =
      table ? std::move(table->highscoreEntryList) : std::vector<HighscoreEntry>{};

  korvan::sort_for_display(list, kRows);
  highscoreEntryTransformList = {};
  // Both limits matter: a table of 4 entries makes 4 rows, one of 5000 makes 10.
  for (std::size_t n = 0; n < list.size() && n < kRows; ++n) {
    CreateHighscoreEntryTransform(list[n], entryContainer, highscoreEntryTransformList);
  }
}

void HighscoreTable::prepare() {
  // A call while an earlier result is waiting does nothing. If the text has changed since,
  // take_prepared notices and drops that result.
  if (prepared_.valid() || awoken()) return;
  std::string stored = engine().prefs().get_string(names::pref::kHighscoreTable);
  prepared_ = std::async(std::launch::async, [text = std::move(stored)]() mutable {
    Prepared p;
    korvan::HighscoreTableRead read = korvan::read_highscore_table(text);
    p.status = read.status;
    if (read.status == korvan::TableRead::Ok) {
      std::vector<HighscoreEntry>& list = read.table.highscoreEntryList;
      korvan::sort_for_display(list, kRows);
      const std::size_t shown = std::min(list.size(), kRows);
      // Only the shown entries are moved out, so the panel's thread never has to free a list that
      // may be very long.
      p.best.assign(std::make_move_iterator(list.begin()),
                    std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(shown)));
    }
    // The whole list is let go of here, on the worker, too.
    p.text = std::move(text);
    // The text goes back with the result so that take_prepared can compare it with what is stored
    // by then.
    return p;
  });
}

std::optional<std::vector<HighscoreEntry>> HighscoreTable::take_prepared(
    const std::string& stored) {
  // get() also empties prepared_, so a result is used at most once and prepare could start
  // another.
  Prepared p = prepared_.get();  // waits when the panel shows before it is done
  // No table, or one that does not read, takes the ordinary way: the
  // defaults are written, or the text is kept aside.
  if (p.status != korvan::TableRead::Ok || p.text != stored) return std::nullopt;
  return std::move(p.best);
}

void HighscorePreparation::start() {
  // A save still being written behind the frame prepares the table itself
  // once the new text is in.
  const HighscoreSaves* saves = world().find_component<HighscoreSaves>(true);
  // Preparing now would read the text from before that save, and the result would be thrown away
  // as out of date.
  if (table && !(saves && saves->pending())) table->prepare();
}

void HighscoreTable::CreateHighscoreEntryTransform(const HighscoreEntry& highscoreEntry,
                                                   const engine::ObjectRef& container,
                                                   std::vector<engine::ObjectRef>& transformList) {
  // The list's length is the index of the new row, so callers must pass entries best first and
  // start with an empty list.
  const std::size_t n = transformList.size();
  if (n >= kRows || !container) return;
  if (!entryTemplatePrefab) {
    engine::log_error("The highscore table has no row template");
    return;
  }
  // The container's position is only a starting point; a row with a UIElement is then placed by
  // its index, so the fourth, n = 3, sits at -93.
  engine::GameObject& row = world().instantiate(
      entryTemplatePrefab, container->transform().position(), 0, container.get());
  if (auto* ui = row.get<engine::UIElement>())
    ui->anchored_position = {0.0f, -kRowPitch * static_cast<float>(n)};
  row.set_active(true);

  const int rank = static_cast<int>(n) + 1;
  auto* pos_text = child_component<engine::Text>(row, "posText");
  auto* score_text = child_component<engine::Text>(row, "scoreText");
  auto* name_text = child_component<engine::Text>(row, "nameText");
  if (pos_text) pos_text->set_text(korvan::position_text(rank));
  if (score_text) score_text->set_text(engine::format_general(highscoreEntry.score));
  if (name_text) name_text->set_text(highscoreEntry.name);
  // Odd ranks show their background and even ones hide it, which stripes the table.
  if (engine::GameObject* background = child(row, "background"))
    background->set_active(rank % 2 == 1);

  // Ranks 1 to 3 tint the trophy and later ranks hide it. As with the labels, a row without this
  // child is accepted, hence the null checks.
  engine::GameObject* trophy = child(row, "trophy");
  auto* trophy_image = trophy ? trophy->get<engine::Image>() : nullptr;
  switch (rank) {
    case 1: {
      constexpr engine::Color kGreen{0, 1, 0, 1};
      for (engine::Text* label : {pos_text, score_text, name_text}) {
        if (label) label->color = kGreen;
      }
      if (trophy_image) trophy_image->color = korvan::colour_from_hex("FFD200");
      break;
    }
    case 2:
      if (trophy_image) trophy_image->color = korvan::colour_from_hex("C6C6C6");
      break;
    case 3:
      if (trophy_image) trophy_image->color = korvan::colour_from_hex("B76F56");
      break;
    default:
      if (trophy) trophy->set_active(false);
  }
  // Added last, so a call that returned early leaves no gap in the numbering.
  transformList.emplace_back(row);
}
