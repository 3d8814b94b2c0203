/*
 * Checks the highscore panel against the table stored in the preferences, in both directions:
 * which rows a stored text gives, and which text is stored after an entry is added. A test writes
 * JSON under the table's key, instantiates the panel and copies the visible values out of its row
 * objects. The preferences must be in place before a panel shows, since showing it reads the table
 * and may write defaults. When the stored text cannot be parsed, the tests also look in the data
 * folder for the file that keeps it.
 */
#include "game/core/highscore_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/prefs/preferences.h"
#include "engine/ui/ui.h"
#include "game/core/names.h"
#include "tests/game/core/run_scene.h"
#include "tests/support/engine_fixture.h"

namespace {

// A copy of what one row displays. rows() fills it by position in a braced list, so the fields and
// that list must keep the same order.
struct Row {
  std::string pos, score, name;
  bool background = false;
  bool trophy = false;
  engine::Color trophy_colour;
  engine::Color text_colour;
  engine::Vec2 anchored;
};

class HighscoreTableTest : public testing_support::EngineFixture {
 protected:
  // The engine gets only the address. A test that puts other preferences in their place has to set
  // these back before its own go out of scope.
  HighscoreTableTest() { engine.set_prefs(&prefs); }

  // The panel is created active with no parent, and its rows can be read on return without running
  // a frame. Each call makes another panel; earlier ones stay in the world.
  HighscoreTable& show_panel() {
    return *engine.world().instantiate(run_test::table_panel(), {}, 0).get<HighscoreTable>();
  }

  // A panel under a hidden screen, its table read ahead (as the menu's
  // HighscorePreparation does), shown after `meanwhile` has run.
  HighscoreTable& show_prepared_panel(const std::function<void()>& meanwhile = {}) {
    // The inactive parent keeps the panel from showing, so that prepare() runs first.
    engine::GameObject& screen = engine.world().create("screen");
    screen.set_active(false);
    auto& table =
        *engine.world().instantiate(run_test::table_panel(), {}, 0, &screen).get<HighscoreTable>();
    // The table is read here, before `meanwhile` can change the preferences; that order is what
    // makes the prepared copy out of date.
    table.prepare();
    // The default argument is an empty function, which tests false and is skipped; calling it
    // would throw.
    if (meanwhile) meanwhile();
    screen.set_active(true);
    return table;
  }

  // Lists the rows in the panel's own order, best first. Each row must have children named
  // posText, scoreText, nameText, background and trophy with the components read here, because the
  // lookups are dereferenced without a check.
  static std::vector<Row> rows(const HighscoreTable& table) {
    std::vector<Row> out;
    for (const engine::ObjectRef& ref : table.highscoreEntryTransformList) {
      engine::GameObject& row = *ref;
      auto text = [&](const char* name) {
        return row.transform().find_child(name)->get<engine::Text>();
      };
      engine::GameObject* trophy = row.transform().find_child("trophy");
      out.push_back({text("posText")->text, text("scoreText")->text, text("nameText")->text,
                     row.transform().find_child("background")->active_self(), trophy->active_self(),
                     trophy->get<engine::Image>()->color, text("nameText")->color,
                     row.get<engine::UIElement>()->anchored_position});
    }
    return out;
  }

  std::vector<std::string> shown_names(const HighscoreTable& table) {
    std::vector<std::string> out;
    for (const Row& row : rows(table)) out.push_back(row.name);
    return out;
  }

  void store(const std::vector<std::pair<float, std::string>>& entries) {
    store_into(prefs, entries);
  }
  // Replaces the whole stored table and keeps the entries in the order given, unsorted. It takes
  // the preferences as a parameter so that a test can fill a set other than the fixture's.
  static void store_into(engine::Preferences& into,
                         const std::vector<std::pair<float, std::string>>& entries) {
    Highscores table;
    for (const auto& [score, name] : entries) table.highscoreEntryList.push_back({score, name});
    into.set_string(names::pref::kHighscoreTable, korvan::to_json(table));
  }

  // A directory is listed in no particular order, so callers check that there is exactly one file
  // before they use the first.
  std::vector<std::filesystem::path> kept_files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
      if (entry.path().filename().string().starts_with("highscoreTable.unreadable-"))
        out.push_back(entry.path());
    }
    return out;
  }

  // Binary mode keeps line endings as they are, so the content can be compared byte for byte with
  // the stored text.
  static std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  engine::Preferences prefs;
};

TEST_F(HighscoreTableTest, AFreshInstallWritesAndShowsSixDefaultRows) {
  engine::LogCapture log;
  HighscoreTable& table = show_panel();

  EXPECT_TRUE(log.contains("Initializing table with default values..."));
  const std::string dots = R"({"score":0,"name":"..."})";
  EXPECT_EQ(prefs.get_string(names::pref::kHighscoreTable),
            R"({"highscoreEntryList":[)" + dots + "," + dots + "," + dots + "," + dots + "," +
                dots + "," + dots + "]}");
  // The template is only the pattern for the rows: it stays hidden, and inside the container.
  EXPECT_FALSE(table.entryTemplate->active_self());
  EXPECT_EQ(table.entryTemplate->transform().parent(), &table.entryContainer->transform());

  const std::vector<Row> shown = rows(table);
  ASSERT_EQ(shown.size(), 6u);
  const char* positions[] = {"1ST", "2ND", "3RD", "4TH", "5TH", "6TH"};
  for (std::size_t n = 0; n < shown.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(shown[n].pos, positions[n]);
    EXPECT_EQ(shown[n].score, "0");
    EXPECT_EQ(shown[n].name, "...");
    // Counting from 0, rows 0, 2 and 4 have the background, which are the places 1ST, 3RD and 5TH.
    EXPECT_EQ(shown[n].background, n % 2 == 0);
    EXPECT_EQ(shown[n].trophy, n < 3);
    // Each row lies 31 units below the one before, so the sixth is at -155.
    EXPECT_EQ(shown[n].anchored, (engine::Vec2{0.0f, -31.0f * static_cast<float>(n)}));
    // Both sides are booleans: the first row must be green and no other row may be.
    EXPECT_EQ(shown[n].text_colour == (engine::Color{0, 1, 0, 1}), n == 0);
  }
  EXPECT_EQ(shown[0].trophy_colour, engine::Color::hex(0xFFD200));
  EXPECT_EQ(shown[1].trophy_colour, engine::Color::hex(0xC6C6C6));
  EXPECT_EQ(shown[2].trophy_colour, engine::Color::hex(0xB76F56));
}

// The sort swaps whenever a later entry is strictly higher. A B C D becomes B A C D when B passes
// A, then B D C A when D changes places with A. C now stands before A although both have 1; a
// stable sort would give B D A C.
TEST_F(HighscoreTableTest, RowsFollowTheExchangeSortNotAStableOne) {
  store({{1, "A"}, {2, "B"}, {1, "C"}, {2, "D"}});
  EXPECT_EQ(shown_names(show_panel()), (std::vector<std::string>{"B", "D", "C", "A"}));
}

TEST_F(HighscoreTableTest, OnlyTheTenBestGetARowAndTheStoredOrderStays) {
  std::vector<std::pair<float, std::string>> entries;
  entries.reserve(12);
  // 7 and 12 share no factor, so (n * 7) % 12 takes each value from 0 to 11 once, in mixed order:
  // 0, 7, 2, 9 and so on. The scores are 0.5 to 11.5 without ties.
  for (int n = 0; n < 12; ++n)
    entries.emplace_back(static_cast<float>((n * 7) % 12) + 0.5f, "p" + std::to_string(n));
  store(entries);
  const std::string stored = prefs.get_string(names::pref::kHighscoreTable);

  const std::vector<Row> shown = rows(show_panel());
  ASSERT_EQ(shown.size(), 10u);
  for (std::size_t n = 0; n < shown.size(); ++n) {
    // Row 0 shows 11.5 and row 9 shows 2.5; the entries with 1.5 and 0.5 get no row.
    EXPECT_EQ(shown[n].score, std::to_string(11 - n) + ".5");
  }
  EXPECT_EQ(shown[9].pos, "10TH");
  // Showing the table sorts and cuts only what is displayed. The stored text must not change by a
  // byte.
  EXPECT_EQ(prefs.get_string(names::pref::kHighscoreTable), stored);
}

TEST_F(HighscoreTableTest, ATableReadAheadShowsWhatIsStoredWhenThePanelShows) {
  std::vector<std::pair<float, std::string>> entries = {{1, "A"}, {2, "B"}, {1, "C"}, {2, "D"}};
  // Ten low entries bring the table to fourteen, so the prepared panel must apply the limit of ten
  // as well as the order.
  for (int n = 0; n < 10; ++n) entries.emplace_back(0.5f, "low" + std::to_string(n));
  store(entries);
  // The panel shown directly is the reference that the prepared one must match.
  const std::vector<Row> direct = rows(show_panel());
  const std::vector<Row> ahead = rows(show_prepared_panel());
  ASSERT_EQ(ahead.size(), 10u);
  for (std::size_t n = 0; n < ahead.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ahead[n].pos, direct[n].pos);
    EXPECT_EQ(ahead[n].name, direct[n].name);
    EXPECT_EQ(ahead[n].score, direct[n].score);
    EXPECT_EQ(ahead[n].trophy, direct[n].trophy);
    EXPECT_EQ(ahead[n].text_colour, direct[n].text_colour);
  }
  EXPECT_EQ(ahead[1].name, "D");  // the exchange sort's order, not a stable one

  // Changed after it was read (a save of another copy, a reset): the panel
  // reads the table again rather than show what is no longer stored.
  EXPECT_EQ(shown_names(show_prepared_panel([&] {
              // Runs after prepare() has read the fourteen entries and before the panel shows.
              store({{9, "New"}, {3, "Old"}});
            })),
            (std::vector<std::string>{"New", "Old"}));
  engine::LogCapture log;
  // Deleting the key counts as a change too: the two rows read ahead give way to the six defaults.
  EXPECT_EQ(
      rows(show_prepared_panel([&] { prefs.delete_key(names::pref::kHighscoreTable); })).size(),
      6u);
  EXPECT_TRUE(log.contains("Initializing table with default values..."));
}

TEST_F(HighscoreTableTest, AnEntryIsAppendedAtTheEndAndShownByTheNextPanel) {
  store({{50, "High"}});
  HighscoreTable& table = show_panel();
  table.AddHighscoreEntry(1.25f, "Low");
  EXPECT_EQ(prefs.get_string(names::pref::kHighscoreTable),
            R"({"highscoreEntryList":[{"score":50,"name":"High"},{"score":1.25,"name":"Low"}]})");
  // Adding an entry only changes what is stored; the panel already on display keeps its rows.
  EXPECT_EQ(shown_names(table), (std::vector<std::string>{"High"}));
  EXPECT_EQ(shown_names(show_panel()), (std::vector<std::string>{"High", "Low"}));
}

// Two preferences objects on one file stand for two running copies of the game. Mine still
// remembers only High when the other one writes, so the new entry must be added to what the file
// holds now, not to what this copy last saw.
TEST_F(HighscoreTableTest, AnEntryGoesOnTheTableAsStoredSoASecondCopysEntriesStay) {
  const std::filesystem::path file = folder.path / "prefs.sqlite3";
  const std::string unreadable = "not json";
  for (const bool other_leaves_unreadable : {false, true}) {
    SCOPED_TRACE(other_leaves_unreadable ? "the other copy left an unreadable text" : "two copies");
    std::filesystem::remove(file);
    for (const auto& kept : kept_files()) std::filesystem::remove(kept);
    engine::Preferences mine(file);
    engine.set_prefs(&mine);
    store_into(mine, {{50, "High"}});
    // Waits until the write is in the file, so that the other copy's write is sure to come later.
    ASSERT_TRUE(mine.flush(std::chrono::seconds(10)));
    {
      engine::Preferences other(file);  // a second copy on the same folder
      other.set_string(names::pref::kHighscoreTable,
                       other_leaves_unreadable
                           ? unreadable
                           : R"({"highscoreEntryList":[{"score":50,"name":"High"},)"
                             R"({"score":7,"name":"Other"}]})");
      ASSERT_TRUE(other.flush(std::chrono::seconds(10)));
    }
    engine::LogCapture log;
    // An inactive panel does not display the table, so only AddHighscoreEntry can touch the stored
    // text.
    auto& panel = engine.world().create("panel");
    panel.set_active(false);
    panel.add<HighscoreTable>().AddHighscoreEntry(1.25f, "Mine");
    ASSERT_TRUE(mine.flush(std::chrono::seconds(10)));

    // Newly opened preferences read the file itself, not the values that mine holds in memory.
    const std::string stored = engine::Preferences(file).get_string(names::pref::kHighscoreTable);
    if (other_leaves_unreadable) {
      // High does not come back from this copy's memory: the other copy's text goes to a kept file
      // and the table starts again with the new entry alone.
      EXPECT_EQ(stored, R"({"highscoreEntryList":[{"score":1.25,"name":"Mine"}]})");
      const auto files = kept_files();
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(read_file(files[0]), unreadable);
    } else {
      EXPECT_EQ(stored,
                R"({"highscoreEntryList":[{"score":50,"name":"High"},{"score":7,"name":"Other"},)"
                R"({"score":1.25,"name":"Mine"}]})");
      EXPECT_TRUE(kept_files().empty());
    }
    // `mine` is destroyed at the end of this pass, so the engine must stop pointing to it first.
    engine.set_prefs(&prefs);
  }
}

TEST_F(HighscoreTableTest, DeletingTheTableBringsTheDefaultsBack) {
  store({{3, "Ann"}});
  prefs.delete_key(names::pref::kHighscoreTable);
  EXPECT_EQ(rows(show_panel()).size(), 6u);
}

TEST_F(HighscoreTableTest, AnUnreadableTableIsKeptInAFileBeforeAFreshOneStarts) {
  enum class Reader { Display, Add };
  // This is well-formed JSON, but the score is a string where a number is needed, so it still
  // counts as unreadable.
  const std::string unreadable = R"({"highscoreEntryList":[{"score":"twelve"}]})";
  for (Reader reader : {Reader::Display, Reader::Add}) {
    SCOPED_TRACE(reader == Reader::Display ? "display" : "add");
    // Removes what the previous reader kept, so that the single file found below belongs to this
    // pass.
    for (const auto& file : kept_files()) std::filesystem::remove(file);
    prefs.set_string(names::pref::kHighscoreTable, unreadable);
    engine::LogCapture log;

    if (reader == Reader::Display) {
      EXPECT_EQ(rows(show_panel()).size(), 6u);
    } else {
      // A panel never shown: only its store operation runs.
      auto& panel = engine.world().create("panel");
      panel.set_active(false);
      panel.add<HighscoreTable>().AddHighscoreEntry(4.5f, "Di");
      EXPECT_EQ(prefs.get_string(names::pref::kHighscoreTable),
                R"({"highscoreEntryList":[{"score":4.5,"name":"Di"}]})");
    }

    const auto files = kept_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(read_file(files[0]), unreadable);
    int errors = 0;
    for (const auto& line : log.lines()) {
      if (line.level != engine::LogLevel::Error) continue;
      ++errors;
      EXPECT_NE(line.text.find(files[0].string()), std::string::npos) << line.text;
    }
    // One error line per kept table, and it names the file so that the player's scores can be
    // found again.
    EXPECT_EQ(errors, 1);
  }
}

TEST_F(HighscoreTableTest, AnUnreadableTableThatCannotBeKeptIsLeftAlone) {
  const std::string unreadable = "not json";
  prefs.set_string(names::pref::kHighscoreTable, unreadable);
  // The data folder is a file: nothing can be written into it.
  app.folder = folder.path / "blocked";
  std::ofstream(app.folder) << "x";
  engine::LogCapture log;

  HighscoreTable& table = show_panel();
  table.AddHighscoreEntry(2, "Ed");
  // The only copy of the text is the stored one, so neither showing the panel nor adding an entry
  // may overwrite it.
  EXPECT_EQ(prefs.get_string(names::pref::kHighscoreTable), unreadable);
  // Not even the default rows appear, as they would on a fresh install.
  EXPECT_TRUE(rows(table).empty());
  EXPECT_GE(log.lines().size(), 2u);
}

}  // namespace
