/*
 * Saves run highscores with the heavy work on a worker. add queues an entry, start_next gives the
 * front one and the stored text to the worker, and apply writes the result, fills in the SavedRun
 * and starts the next. The worker gets copies and a shared constant text; preferences and the
 * world are used only outside it. Because the store can change in the meantime, apply goes through
 * append_entry, which falls back to reading the current text.
 */
#include "game/core/highscore_saves.h"

#include <chrono>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/number_text.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/runtime/engine.h"
#include "game/core/highscore_table.h"
#include "game/core/names.h"
#include "game/core/unreadable_table.h"

namespace korvan {

engine::Preferences::TextUpdate append_entry(HighscoreEntry entry,
                                             std::shared_ptr<const std::string> held,
                                             std::optional<std::filesystem::path> folder,
                                             std::shared_ptr<const std::string> computed) {
  return [entry = std::move(entry), held = std::move(held), folder = std::move(folder),
          computed = std::move(computed)](std::string_view stored) -> std::optional<std::string> {
    // held must not be null: it is read here whenever computed is given, and below when the text
    // is unreadable.
    if (computed && stored == *held) return *computed;
    HighscoreTableRead read = read_highscore_table(stored);
    // An unreadable text equal to held was already kept aside by the caller, so it passes this
    // test and the entry starts a fresh table over it.
    if (read.status == TableRead::Unreadable && stored != *held) {
      // Another copy left a text that does not read: keep it aside before
      // a fresh table goes over it, or leave it alone.
      const bool kept = folder && set_aside_unreadable_table(*folder, stored);
      if (!kept) {
        if (!folder)
          engine::log_error(
              "The stored highscore table could not be read, and there is no data folder to keep "
              "it in");
        engine::log_error("The highscore of " + engine::format_general(entry.score) +
                          " was not stored");
        return std::nullopt;
      }
    }
    read.table.highscoreEntryList.push_back(entry);
    return to_json(read.table);
  };
}

}  // namespace korvan

HighscoreSaves& HighscoreSaves::in(engine::World& world) {
  if (HighscoreSaves* saves = world.find_component<HighscoreSaves>(true)) return *saves;
  engine::GameObject& carrier = world.create("HighscoreSaves");
  world.mark_persistent(carrier);
  return carrier.add<HighscoreSaves>();
}

void HighscoreSaves::add(HighscoreEntry entry, engine::Ref<SavedRun> saved) {
  queued_.push_back({std::move(entry), saved});
  // If a save is already running, the entry just waits; apply starts it later.
  if (!running_.valid()) start_next();
}

void HighscoreSaves::start_next() {
  if (running_.valid() || queued_.empty()) return;
  Queued next = std::move(queued_.front());
  queued_.pop_front();
  auto held = std::make_shared<const std::string>(
      engine().prefs().get_string(names::pref::kHighscoreTable));
  std::optional<std::filesystem::path> folder;
  if (engine::Application* app = engine().application()) folder = app->data_folder();
  const bool small = held->size() <= kInFrameBytes;
  // running_ stays valid from here until get() takes the result, so it also serves as the busy
  // flag that keeps saves one at a time.
  running_ = std::async(std::launch::async, [entry = std::move(next.entry), saved = next.saved,
                                             held, folder]() mutable {
    Done d{std::move(entry), saved, {}, false, held, nullptr, folder};
    korvan::HighscoreTableRead read = korvan::read_highscore_table(*held);
    // The rank among the entries stored before this one.
    d.rank = rank_among(read.table.highscoreEntryList, d.entry.score);
    if (read.status == korvan::TableRead::Unreadable) {
      if (!folder) {
        engine::log_error(
            "The stored highscore table could not be read, and there is no data folder to keep "
            "it in");
        // kept is still false on this return and the next, which makes apply log the loss and mark
        // the run as not stored.
        return d;
      }
      if (!set_aside_unreadable_table(*folder, *held)) return d;
      read.table = {};
    }
    read.table.highscoreEntryList.push_back(d.entry);
    d.computed = std::make_shared<const std::string>(korvan::to_json(read.table));
    d.kept = true;
    // The parsed table is let go of here, on the worker.
    return d;
  });
  // For a small table get() waits here, so it is stored and ranked before this call returns.
  if (small) apply(running_.get(), false);
}

// get() has emptied running_ before this runs, so pending() below tells only whether more saves
// are queued. The panel's table is thus prepared after the last one, not from a text about to
// change.
void HighscoreSaves::apply(Done d, bool behind) {
  if (d.kept) {
    engine().prefs().update_string(
        names::pref::kHighscoreTable,
        korvan::append_entry(d.entry, d.held, d.folder, std::move(d.computed)));
    engine().prefs().save();
  } else {
    engine::log_error("The highscore of " + engine::format_general(d.entry.score) +
                      " was not stored");
  }
  // The SavedRun may be gone by now; the entry is stored regardless.
  if (SavedRun* saved = d.saved.get()) {
    saved->rank = d.rank;
    saved->stored = d.kept;
    saved->ranked = true;
  }
  // Behind the frame, the menu is showing by now: its table reads the new
  // text ahead, as it would have at its start.
  if (behind && !pending())
    if (HighscoreTable* table = world().find_component<HighscoreTable>(true)) table->prepare();
  start_next();
}

void HighscoreSaves::update() {
  using namespace std::chrono_literals;
  // A wait of zero only polls, so a frame never blocks on an unfinished save.
  if (running_.valid() && running_.wait_for(0s) == std::future_status::ready)
    apply(running_.get(), true);
}

// apply starts the next queued save, so this loop drains the whole queue and not just the save in
// flight.
void HighscoreSaves::finish_all() {
  while (running_.valid()) apply(running_.get(), false);
}

void HighscoreSaves::on_application_pause(bool paused) {
  if (paused) finish_all();
}

void HighscoreSaves::on_application_quit() {
  finish_all();
}
