// The outbox: what a server has not acknowledged outlives the launch, in
// order, each entry under its own key.
#include "services/cloud/outbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tests/support/temp_folder.h"

namespace services::cloud {
namespace {

using namespace std::chrono_literals;

Outbox::Entry entry(std::string key, std::string target, std::string_view kind, std::string body,
                    std::string blob = {}) {
  return {std::move(key),  std::move(target), std::string(kind),
          std::move(body), std::move(blob),   1};
}

std::vector<std::string> bodies(const std::vector<Outbox::Entry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.body);
  return out;
}

TEST(Outbox, KeepsWhatIsNotAcknowledgedAcrossLaunchesInOrder) {
  testing_support::TempFolder dir;
  const auto file = dir.path / "outbox.db";
  {
    Outbox outbox(file);
    outbox.put(entry("k1", "server-a", Outbox::kGames, "first"));
    outbox.put(entry("k2", "server-a", Outbox::kCloud, "a write"));
    outbox.put(entry("k3", "server-a", Outbox::kGames, "second", std::string("re\0play", 7)));
    outbox.put(entry("k4", "server-b", Outbox::kGames, "elsewhere"));
    // Folded into: the same key keeps its place.
    outbox.put(entry("k1", "server-a", Outbox::kGames, "first, folded"));
    outbox.acknowledge({"k2", "no-such-key"});
    EXPECT_EQ(outbox.size(), 3u);
    EXPECT_EQ(outbox.size(Outbox::kCloud), 0u);
    ASSERT_TRUE(outbox.flush(5s));
  }
  Outbox later(file);
  const auto kept = later.waiting(Outbox::kGames, "server-a");
  EXPECT_EQ(bodies(kept), (std::vector<std::string>{"first, folded", "second"}));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].blob, std::string("re\0play", 7)) << "the replay's bytes as they were";
  EXPECT_EQ(bodies(later.waiting(Outbox::kGames, "server-b")),
            (std::vector<std::string>{"elsewhere"}));
  later.acknowledge({"k1", "k3"});
  later.put(entry("k5", "server-a", Outbox::kGames, "newest"));
  later.put(entry("k4", "server-a", Outbox::kGames, "moved"));  // every field replaced
  ASSERT_TRUE(later.flush(5s));
  EXPECT_EQ(bodies(Outbox(file).waiting(Outbox::kGames, "server-a")),
            (std::vector<std::string>{"moved", "newest"}));
  EXPECT_EQ(Outbox(file).size(), 2u);
}

TEST(Outbox, KeysAreNewEachTimeAndAnOutboxWithoutAFileKeepsItsEntriesInMemory) {
  std::set<std::string> keys;
  for (int i = 0; i < 100; ++i) keys.insert(Outbox::new_key());
  EXPECT_EQ(keys.size(), 100u);
  EXPECT_EQ(keys.begin()->size(), 32u);

  Outbox memory("");
  memory.put(entry("k", "s", Outbox::kCloud, "w"));
  EXPECT_TRUE(memory.flush(1s));
  EXPECT_EQ(memory.size(Outbox::kCloud), 1u);
  memory.acknowledge({"k"});
  EXPECT_EQ(memory.size(), 0u);
}

TEST(Outbox, ADamagedFileIsMovedAsideAndAFreshOneStarted) {
  testing_support::TempFolder dir;
  const auto file = dir.path / "outbox.db";
  std::ofstream(file) << "not a database at all, just some text of a few bytes";
  Outbox outbox(file);
  EXPECT_EQ(outbox.size(), 0u);
  outbox.put(entry("k", "s", Outbox::kGames, "kept"));
  ASSERT_TRUE(outbox.flush(5s));
  EXPECT_EQ(Outbox(file).size(), 1u);
  int aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path))
    aside += e.path().filename().string().starts_with("outbox.db.damaged-");
  EXPECT_EQ(aside, 1);
}

}  // namespace
}  // namespace services::cloud
