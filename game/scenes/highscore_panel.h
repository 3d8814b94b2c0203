#pragma once

#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "game/core/run_records.h"

// The highscore table panel: a container of rows 31 units apart, scaled up so
// ten rows fill a phone screen, with its row template and `HighscoreTable`.
namespace highscore_panel {
engine::GameObject& build(engine::World& w, engine::GameObject& parent, const std::string& name);
}

// The menu's confirmation of the run just saved: its rank in the highscore
// table and "NEW BEST!" when it beats every stored score, read from the
// SavedRun the save left (run_records.h). Shown once, where the player lands,
// for a few seconds or until the next press; the SavedRun goes with it.
class SaveConfirmation : public engine::Behaviour {
 public:
  engine::ObjectRef card;
  engine::Ref<engine::Text> title, rank, detail;
  float shown_for = 7.0f;  // seconds of real time

  void start() override;
  void update() override;

 private:
  // The texts as the store stands now: a save the disk did not take says
  // so (and says saved again once the store catches up); a save on a
  // temporary copy of a folder in use says it is kept only until quit, and
  // one in a browser without storage, until the tab closes.
  void show_how_kept();
  float left_ = 0.0f;
  bool kept_ = true;
  bool shown_ = false;
  SaveRank rank_{};
  std::string temporary_until_;
};

namespace highscore_panel {
// The confirmation's card on the menu, hidden until a save is confirmed.
SaveConfirmation& build_confirmation(engine::World& w, engine::GameObject& parent);
}  // namespace highscore_panel
