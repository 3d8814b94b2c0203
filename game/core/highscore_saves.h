#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/prefs/preferences.h"
#include "game/core/highscore_data.h"
#include "game/core/run_records.h"

namespace korvan {

// The stored table's update that appends `entry` to whatever text the key
// holds when it runs (an unreadable text other than `held` is first kept
// aside in `folder`, or the entry is not stored). When the text is still
// `held`, `computed` (held with the entry appended, made ahead) is the
// answer and nothing is parsed.
engine::Preferences::TextUpdate append_entry(HighscoreEntry entry,
                                             std::shared_ptr<const std::string> held,
                                             std::optional<std::filesystem::path> folder,
                                             std::shared_ptr<const std::string> computed = nullptr);

}  // namespace korvan

// The run's highscore saved into the stored table behind the frame: the
// table may hold years of entries, so reading it, ranking the new score
// among them, keeping an unreadable text aside and writing the table with
// the entry appended run on a worker thread. Once done, the next frame
// hands the new text to the preferences (a comparison and a copy) and
// gives the SavedRun its rank, which the menu's confirmation waits for.
// A small table is saved in the same frame. Saves run one at a time, in
// order; a pause or the quit finishes the one in flight first, so nothing
// is lost.
class HighscoreSaves : public engine::Behaviour {
 public:
  // The one on the world's persistent object, made on first use.
  static HighscoreSaves& in(engine::World& world);

  // Starts saving `entry`; `saved` is ranked (or marked not stored) once
  // it is in the store.
  void add(HighscoreEntry entry, engine::Ref<SavedRun> saved);
  bool pending() const { return running_.valid() || !queued_.empty(); }

  void update() override;
  void on_application_pause(bool paused) override;
  void on_application_quit() override;

  // A stored text up to this size is saved in the frame that asks.
  static constexpr std::size_t kInFrameBytes = std::size_t{16} * 1024;

 private:
  struct Queued {
    HighscoreEntry entry;
    engine::Ref<SavedRun> saved;
  };
  struct Done {
    HighscoreEntry entry;
    engine::Ref<SavedRun> saved;
    SaveRank rank;
    bool kept = false;  // the entry can go into the store
    std::shared_ptr<const std::string> held, computed;
    std::optional<std::filesystem::path> folder;
  };
  void start_next();
  // `behind`: in a later frame than the save's.
  void apply(Done done, bool behind);
  void finish_all();

  std::deque<Queued> queued_;
  std::future<Done> running_;
};
