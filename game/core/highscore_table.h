#pragma once

#include <future>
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

  // Reads and sorts the stored table on a worker thread, so the panel's
  // first showing finds its rows ready instead of parsing a table that may
  // hold years of entries in that frame. Called once the scene is built;
  // when the stored text has changed by the time the panel shows, it is
  // read again there.
  void prepare();

 private:
  // What the worker read: the text it read, how it read, and the entries
  // that get a row, sorted for display.
  struct Prepared {
    std::string text;
    korvan::TableRead status = korvan::TableRead::NoTable;
    std::vector<HighscoreEntry> best;
  };
  // The stored table, or nullopt when an unreadable text could not be kept
  // aside (it must then not be overwritten).
  std::optional<Highscores> load_table(bool& no_table);
  // The prepared rows when they are of `stored`, the text stored now.
  std::optional<std::vector<HighscoreEntry>> take_prepared(const std::string& stored);

  std::future<Prepared> prepared_;
};

// Starts the table panel's preparation when its scene starts: on an object
// that is shown from the start, since the panel itself is not.
class HighscorePreparation : public engine::Behaviour {
 public:
  engine::Ref<HighscoreTable> table;
  void start() override;
};
