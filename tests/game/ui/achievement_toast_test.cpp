#include "game/ui/achievement_toast.h"

#include <gtest/gtest.h>

#include "engine/core/main_thread.h"
#include "tests/services/fake_games_service.h"

namespace {

using services::games::AchievementView;
using services::games::RecordingGamesService;

AchievementView unlocked(std::string title) {
  AchievementView a;
  a.title = std::move(title);
  a.unlocked = true;
  return a;
}

TEST(AchievementToasts, ShowUnlocksOneAfterAnotherInRealTime) {
  engine::MainThreadQueue queue;
  RecordingGamesService games(queue);
  {
    AchievementToasts toasts(games);
    EXPECT_FALSE(toasts.showing());
    games.announce_unlock(unlocked("Noob"));
    games.announce_unlock(unlocked("Opportunist"));
    ASSERT_TRUE(toasts.showing());
    EXPECT_EQ(toasts.title(), "Noob");
    EXPECT_EQ(toasts.waiting(), 1u);
    EXPECT_EQ(toasts.opacity(), 0.0f);  // fading in
    toasts.advance(1.0f);
    EXPECT_EQ(toasts.opacity(), 1.0f);
    const auto first = toasts.generation();
    toasts.advance(AchievementToasts::kShowSeconds - 1.0f);
    EXPECT_EQ(toasts.title(), "Opportunist");
    EXPECT_EQ(toasts.waiting(), 0u);
    EXPECT_NE(toasts.generation(), first);
    // A frame far longer than a toast moves on by one only.
    toasts.advance(100.0f);
    EXPECT_FALSE(toasts.showing());
    EXPECT_EQ(toasts.title(), "");
    games.announce_unlock(unlocked("Century"));
    EXPECT_EQ(toasts.title(), "Century");
  }
  // Gone: the service no longer calls into it.
  games.announce_unlock(unlocked("Survivor"));
}

}  // namespace
