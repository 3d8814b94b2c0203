/*
 * Checks that the recording games service logs its calls at once and in order, while the
 * completion callback waits until the main-thread queue is drained.
 */
#include <gtest/gtest.h>

#include "tests/services/fake_games_service.h"

namespace services::games {
namespace {

TEST(RecordingGamesService, RecordsInOrderAndAnswersOnlyAfterDrain) {
  engine::MainThreadQueue queue;
  RecordingGamesService games(queue);
  games.set_succeed(false);
  std::optional<bool> outcome;
  games.increment("K", 3, [&](bool ok) { outcome = ok; });
  games.report_score(42, "L");
  using Kind = RecordingGamesService::CallKind;
  EXPECT_EQ(games.calls(), (std::vector<RecordingGamesService::Call>{
                               {Kind::Increment, "K", 3}, {Kind::ReportScore, "L", 42}}));
  // An empty optional means no answer yet, which a plain bool could not tell from a refusal.
  EXPECT_FALSE(outcome.has_value());
  queue.drain();
  EXPECT_EQ(outcome, false);
}

}  // namespace
}  // namespace services::games
