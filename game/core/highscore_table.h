#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/core/prefab.h"
#include "game/core/highscore_data.h"

// The table panel: shows the ten best stored highscores when its object is
// made (or first shown), and appends new entries to the stored table.
//
// The panel's object has a child "highscoreEntryContainer" holding the row
// template "highscoreEntryTemplate" (children "posText", "scoreText",
// "nameText", "background", "trophy"). The scene gives the same row as
// `entryTemplatePrefab`, from which the rows are made.
class HighscoreTable : public engine::Behaviour {
 public:
  engine::ObjectRef entryContainer;  // the parent of the rows, found by the code
  engine::ObjectRef entryTemplate;   // the row template in the panel, found and hidden by the code
  std::vector<engine::ObjectRef> highscoreEntryTransformList;  // the rows made so far, best first
  engine::Prefab entryTemplatePrefab;  // the row every shown entry is made from (set by the scene)

  void AddHighscoreEntry(float score, const std::string& name);
  void CreateHighscoreEntryTransform(const HighscoreEntry& highscoreEntry,
                                     const engine::ObjectRef& container,
                                     std::vector<engine::ObjectRef>& transformList);

  void awake() override;

 private:
  // The stored table, or nullopt when an unreadable text could not be kept
  // aside (it must then not be overwritten).
  std::optional<Highscores> load_table(bool& no_table);
};
