/*
 * Calls the three PlayServices controls and compares what reaches the games service, in order and
 * with exact values. The service is looked up through the engine, so a test chooses between the
 * two situations by providing the recorder or leaving it out.
 */
#include "game/frontend/play_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/world.h"
#include "game/frontend/gpgs_ids.h"
#include "tests/services/fake_games_service.h"
#include "tests/support/engine_fixture.h"

namespace {

using services::games::RecordingGamesService;
using CallKind = RecordingGamesService::CallKind;

class PlayServicesTest : public testing_support::EngineFixture {
 protected:
  PlayServicesTest() : games(engine.main_thread()) {
    play = &engine.world().create("play services").add<PlayServices>();
  }
  // Built for both tests but not registered with the engine by the fixture; a test that wants
  // reports to arrive has to call provide() itself.
  RecordingGamesService games;
  PlayServices* play = nullptr;
};

TEST_F(PlayServicesTest, EachControlSendsItsOneReport) {
  engine.provide<services::games::GamesService>(&games);
  play->UnlockAchievement();
  play->IncrementAcievement();
  play->SaveLeaderboard();
  frame();  // the completions arrive and do nothing
  EXPECT_EQ(games.calls(), (std::vector<RecordingGamesService::Call>{
                               {CallKind::ReportProgress, GPGSIds::achievement_noob, 100},
                               {CallKind::Increment, GPGSIds::achievement_amateur, 5},
                               {CallKind::ReportScore, GPGSIds::leaderboard_best_of_the_best, 100},
                           }));
}

TEST_F(PlayServicesTest, WithoutAGamesServiceNothingIsSent) {
  play->UnlockAchievement();
  play->IncrementAcievement();
  play->SaveLeaderboard();
  frame();
  // The recorder exists without being provided, so an empty list shows that the controls did
  // nothing and did not fail either.
  EXPECT_TRUE(games.calls().empty());
}

}  // namespace
