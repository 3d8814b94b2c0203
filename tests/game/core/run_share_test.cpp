// The run's share links: the feed dialog and the tweet with the survival time.
#include <gtest/gtest.h>

#include "game/frontend/game_links.h"
#include "game/frontend/gpgs_ids.h"
#include "game/frontend/native_share.h"
#include "tests/game/core/run_scene.h"

namespace {

// Adds fixed share links to the run scene, so the addresses it opens can be compared as text.
class RunShareTest : public run_test::RunFixture {
 protected:
  RunShareTest() {
    links.share.target = "https://example.org/k";
    links.share.app_id = "42";
    // The scene has already run its first frame by now; the links must be in place before a share
    // control is used.
    engine.provide<GameLinks>(&links);
  }
  GameLinks links;
};

TEST_F(RunShareTest, TwitterTweetsTheScoreLabelsNumberAndFBOpensTheFeedDialog) {
  scene->score->text = "20.53";
  scene->spawner->Twitter();
  scene->spawner->FB();
  ASSERT_EQ(app.opened.size(), 2u);
  EXPECT_EQ(app.opened[0], share_links::run_tweet_link(links.share, 20.53f));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(
      app.opened[0].rfind("https://twitter.com/intent/tweet?text=Hey%2c+I+survived+20.53s", 0), 0u);
  EXPECT_EQ(app.opened[1], share_links::feed_link(links.share));
  EXPECT_NE(app.opened[1].find("app_id=42&link=https%3a%2f%2fexample.org%2fk"), std::string::npos);
  // Both shares count towards the same achievement, each reported as complete at 100.
  const auto reports = calls(run_test::CallKind::ReportProgress);
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& [id, value] : reports) {
    EXPECT_EQ(id, GPGSIds::achievement_sharing_is_caring);
    EXPECT_EQ(value, 100.0);
  }
}

TEST_F(RunShareTest, TheRunEndsLinksAndBothShareControlsAreWired) {
  scenes::GameParts& p = scene->parts;
  // RunScene builds no share parts, so they are added to its parts here, before the wiring that
  // connects them to the buttons.
  p.share = scenes::build_share(engine.world(), p.hud);
  scenes::GameBehaviours made;
  made.run = scene->spawner;
  const engine::Ref<NativeShare> share = scenes::wire_sharing(engine.world(), p, made);
  // Stops the test here if a button is missing, since the clicks below go through these refs.
  ASSERT_TRUE(p.run_end.fb && p.run_end.twitter && p.run_end.share && p.pause.share);
  EXPECT_EQ(p.run_end.share->object().transform().parent(),
            p.run_end.fb->object().transform().parent())
      << "the screenshot share stands beside the links";
  // Calls the handlers directly, so neither layout nor pointer input plays a part.
  auto click = [](const engine::Ref<engine::Button>& b) {
    for (auto& h : b->on_click) h();
  };
  click(p.run_end.fb);
  click(p.run_end.twitter);
  EXPECT_EQ(app.opened.size(), 2u);
  click(p.pause.share);
  EXPECT_TRUE(share->isProcessing);
  // The screenshot share finishes over later frames; until then isProcessing stays set.
  advance(0.5);
  EXPECT_FALSE(share->isProcessing);
  EXPECT_TRUE(p.share.confirmation->active_self()) << "the desktop share says where it saved";
  EXPECT_EQ(p.share.where->text, (folder.path / "screenshot.png").string());
  click(p.share.ok);
  EXPECT_FALSE(p.share.confirmation->active_self());
}

}  // namespace
