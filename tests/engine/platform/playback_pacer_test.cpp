#include "engine/platform/playback_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/virtual_pacer_clock.h"

namespace {

using engine::PlaybackPacer;
using test_support::VirtualPacerClock;

constexpr std::int64_t kMs = VirtualPacerClock::kMs;

// A recording of `left` frames of 1/60 s each; playing one costs `work` of
// the virtual clock's time.
struct Recording final : engine::PlaybackFrames {
  explicit Recording(VirtualPacerClock& c, int frames) : clock(c), left(frames) {}
  bool done() const override { return left == 0; }
  double next_seconds() const override { return 1.0 / 60.0; }
  void play(bool draw) override {
    --left;
    drawn.push_back(draw);
    clock.now += work;
  }
  int draws() const {
    int n = 0;
    for (bool d : drawn) n += d ? 1 : 0;
    return n;
  }
  VirtualPacerClock& clock;
  int left;
  std::int64_t work = 0;
  std::vector<bool> drawn;
};

// The viewer's loop: one pacer frame, 2 ms of drawing, the pacer's sleep.
struct Viewer {
  VirtualPacerClock clock;
  PlaybackPacer pacing{clock};
  Recording recording{clock, 100'000};
  std::vector<int> played;  // per viewer frame

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      played.push_back(pacing.frame(recording));
      clock.now += 2 * kMs;
      pacing.end_frame();
    }
  }
};

TEST(PlaybackPacer, PlaysTheRecordingAtItsOwnSpeedWhateverTheWindowsRate) {
  struct Case {
    int fps;             // asked for (--fps); 0: the 60 Hz display's
    double speed_steps;  // +1 doubles, -1 halves
    int viewer_frames;
    int recorded_played, drawn;
    std::int64_t sleep;  // each frame's, after 2 ms of work
  } cases[] = {
      {0, 0, 60, 59, 59, 16'666'667 - 2 * kMs},    // one a frame (the first frame owes none)
      {30, 0, 30, 58, 29, 33'333'333 - 2 * kMs},   // --fps 30: two a frame, the last drawn
      {120, 0, 120, 59, 59, 8'333'333 - 2 * kMs},  // --fps 120: one every other frame
      {0, 1, 60, 118, 59, 16'666'667 - 2 * kMs},   // x2
      {0, -1, 60, 29, 29, 16'666'667 - 2 * kMs},   // x0.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fps " << c.fps << " speed " << c.speed_steps);
    Viewer v;
    v.pacing.pacer().configure(60, c.fps, false);
    if (c.speed_steps > 0) v.pacing.faster();
    if (c.speed_steps < 0) v.pacing.slower();
    v.frames(c.viewer_frames);
    int played = 0;
    for (int n : v.played) played += n;
    // A second of wall time plays a second of the recording times its speed,
    // give or take a frame for rounding.
    EXPECT_NEAR(played, c.recorded_played, 1);
    EXPECT_NEAR(v.recording.draws(), c.drawn, 1);
    // Paced by sleeping, once a frame, never spinning.
    ASSERT_EQ(v.clock.sleeps.size(), static_cast<std::size_t>(c.viewer_frames));
    EXPECT_NEAR(static_cast<double>(v.clock.sleeps[10]), static_cast<double>(c.sleep), 1.0);
  }
}

TEST(PlaybackPacer, PausedPlaysNothingAndStillSleepsAStepPlaysOneDrawn) {
  Viewer v;
  v.pacing.pacer().configure(60, 0, false);
  v.frames(5);
  v.pacing.toggle_pause();
  const std::size_t before = v.recording.drawn.size();
  v.frames(30);
  EXPECT_EQ(v.recording.drawn.size(), before);
  EXPECT_EQ(v.clock.sleeps.size(), 35u);
  EXPECT_GT(v.clock.sleeps.back(), 14 * kMs);

  v.pacing.step();
  v.frames(3);
  ASSERT_EQ(v.recording.drawn.size(), before + 1);
  EXPECT_TRUE(v.recording.drawn.back());
  EXPECT_TRUE(v.pacing.paused());

  // Resumed after a long pause: the time paused is not owed.
  v.pacing.toggle_pause();
  v.frames(2);
  EXPECT_LE(v.recording.drawn.size(), before + 3);
}

TEST(PlaybackPacer, FastPlaysForHalfEachPeriodAndShowsTheLast) {
  Viewer v;
  v.pacing.pacer().configure(60, 0, false);
  v.recording.work = 1 * kMs;
  v.pacing.toggle_fast();
  v.frames(3);
  // Half of 16.7 ms at 1 ms a frame: ten frames, the tenth drawn.
  EXPECT_EQ(v.played[1], 10);
  EXPECT_EQ(v.recording.draws(), 3);
  EXPECT_TRUE(v.recording.drawn.back());
  EXPECT_EQ(v.clock.sleeps.size(), 3u);

  // Frames that cost nothing stop at the cap, not in an endless loop.
  v.recording.work = 0;
  v.frames(1);
  EXPECT_EQ(v.played.back(), PlaybackPacer::kMostFastFrames);
}

TEST(PlaybackPacer, FarBehindPlaysABoundedCatchUpAndDrawsItsLast) {
  Viewer v;
  v.pacing.pacer().configure(60, 0, false);
  v.frames(2);
  v.clock.now += 2'000 * kMs;  // a two-second stall
  v.frames(1);
  EXPECT_EQ(v.played.back(), PlaybackPacer::kMostFramesAtOnce);
  const std::vector<bool>& d = v.recording.drawn;
  EXPECT_TRUE(d.back());
  EXPECT_FALSE(d[d.size() - 2]);
  // The rest of what is due (two seconds are 120 frames) plays in the next
  // frame, and then one a frame again.
  v.frames(2);
  EXPECT_NEAR(v.played[v.played.size() - 2], 120 + 1 - PlaybackPacer::kMostFramesAtOnce, 1);
  EXPECT_EQ(v.played.back(), 1);
}

TEST(PlaybackPacer, APlayedThroughRecordingStillPacesItsFrames) {
  Viewer v;
  v.recording.left = 3;
  v.pacing.pacer().configure(60, 0, false);
  v.frames(20);
  EXPECT_TRUE(v.recording.done());
  EXPECT_EQ(v.clock.sleeps.size(), 20u);
  EXPECT_GT(v.clock.sleeps.back(), 14 * kMs);
}

}  // namespace
