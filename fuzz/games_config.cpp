// games.json: any text gives a configuration (possibly empty), and what it
// keeps is consistent: unique identifiers and constants, each findable, and
// every incremental achievement needing at least one step.
#include "services/games/games_config.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto config = services::games::parse_games_config(text, "fuzz.json");

  std::set<std::string> ids;
  std::set<std::string> constants;
  for (const auto& a : config.achievements) {
    FUZZ_CHECK(!a.id.empty() && !a.constant.empty());
    FUZZ_CHECK(ids.insert(a.id).second);
    FUZZ_CHECK(constants.insert(a.constant).second);
    FUZZ_CHECK(config.find_achievement(a.id) == &a);
    FUZZ_CHECK(config.id_of(a.constant) == a.id);
    FUZZ_CHECK(a.steps_to_unlock >= 1);
    if (a.kind == services::games::AchievementKind::Standard) FUZZ_CHECK(a.steps_to_unlock == 1);
  }
  for (const auto& l : config.leaderboards) {
    FUZZ_CHECK(!l.id.empty() && !l.constant.empty());
    FUZZ_CHECK(ids.insert(l.id).second);
    FUZZ_CHECK(constants.insert(l.constant).second);
    FUZZ_CHECK(config.find_leaderboard(l.id) == &l);
  }
  FUZZ_CHECK(config.constants.size() == config.achievements.size() + config.leaderboards.size());
  if (config.user_name) FUZZ_CHECK(!config.user_name->empty());
  return 0;
}
