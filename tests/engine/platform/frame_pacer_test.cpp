#include "engine/platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/virtual_pacer_clock.h"

namespace {

using engine::FramePacer;
using Mode = FramePacer::Mode;

constexpr std::int64_t kMs = 1'000'000;

using VirtualClock = test_support::VirtualPacerClock;

// A window loop: each frame works `work` nanoseconds, and with vsync
// honoured the present then waits for the display's next refresh.
struct Loop {
  VirtualClock clock;
  FramePacer pacer{clock};
  std::int64_t vblank = 0;  // 0: the present does not wait
  std::vector<std::int64_t> starts;

  void frame(std::int64_t work) {
    pacer.begin_frame();
    starts.push_back(clock.now);
    clock.now += work;
    if (vblank > 0) clock.now = (clock.now / vblank + 1) * vblank;
    pacer.end_frame();
  }
  void frames(int n, std::int64_t work) {
    for (int i = 0; i < n; ++i) frame(work);
  }
  std::int64_t gap(std::size_t i) const { return starts[i] - starts[i - 1]; }
};

TEST(FramePacer, ChoosesModeAndRate) {
  struct Case {
    double display;
    int fps;
    bool vsync;
    Mode mode;
    double rate;
    const char* text;
  } cases[] = {
      {60, 0, false, Mode::Sleep, 60, "paced to 60 Hz"},
      {60, 0, true, Mode::Vsync, 60, "vsync 60 Hz"},
      {0, 0, false, Mode::Sleep, 60, "paced to 60 Hz"},  // refresh unknown
      {144, 0, false, Mode::Sleep, 144, "paced to 144 Hz"},
      {60, 30, true, Mode::Sleep, 30, "paced to 30 Hz"},  // below the display: sleep
      {60, 144, true, Mode::Vsync, 60, "vsync 60 Hz"},    // above it: vsync holds it
      {60, 144, false, Mode::Sleep, 144, "paced to 144 Hz"},
      {60, 5, false, Mode::Sleep, 60, "paced to 60 Hz"},     // out of range: the display's
      {60, 5000, false, Mode::Sleep, 60, "paced to 60 Hz"},  // never uncapped
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    FramePacer pacer(clock);
    pacer.configure(c.display, c.fps, c.vsync);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pacer.mode(), c.mode);
    EXPECT_DOUBLE_EQ(pacer.rate(), c.rate);
    EXPECT_EQ(pacer.describe(), c.text);
  }
}

TEST(FramePacer, SleepsOutEachFrameOnceAndKeepsTheCadence) {
  Loop loop;
  loop.pacer.configure(60, 0, false);
  loop.frames(120, 3 * kMs);
  // One sleep per frame (never a loop of short waits), each the rest of
  // the period after the frame's work.
  ASSERT_EQ(loop.clock.sleeps.size(), 120u);
  const std::int64_t period = 16'666'667;
  for (std::size_t i = 1; i < loop.starts.size(); ++i) EXPECT_EQ(loop.gap(i), period) << i;
  EXPECT_EQ(loop.clock.sleeps[5], period - 3 * kMs);
  EXPECT_EQ(loop.pacer.last_work_ns(), 3 * kMs);
  EXPECT_EQ(loop.pacer.last_interval_ns(), period);
}

TEST(FramePacer, ALateFrameIsMadeUpButALongStallIsNotRushed) {
  const std::int64_t period = 16'666'667;
  {
    // A frame a little over its period: the next one sleeps less, so the
    // frames stay on their cadence.
    Loop loop;
    loop.pacer.configure(60, 0, false);
    loop.frames(3, 2 * kMs);
    loop.frame(20 * kMs);
    loop.frames(3, 2 * kMs);
    EXPECT_EQ(loop.starts[6] - loop.starts[0], 6 * period);
  }
  {
    // A stall of many periods (a scene load): the frames after it come a
    // period apart, not as fast as they can to catch up.
    Loop loop;
    loop.pacer.configure(60, 0, false);
    loop.frames(3, 2 * kMs);
    loop.frame(200 * kMs);
    loop.frames(4, 2 * kMs);
    for (std::size_t i = 5; i < loop.starts.size(); ++i) EXPECT_EQ(loop.gap(i), period) << i;
    EXPECT_EQ(loop.gap(4), 200 * kMs);
  }
}

TEST(FramePacer, HonouredVsyncPacesAloneAndIgnoredVsyncIsPacedBySleeping) {
  {
    Loop loop;
    loop.vblank = 16'666'667;
    loop.pacer.configure(60, 0, true);
    loop.frames(3 * FramePacer::kVsyncWatch, 4 * kMs);
    EXPECT_EQ(loop.pacer.mode(), Mode::Vsync);
    EXPECT_TRUE(loop.clock.sleeps.empty());
  }
  {
    // The present returns at once: after a watch of frames the pacer takes
    // over, and stays in charge when configured again.
    Loop loop;
    loop.pacer.configure(60, 0, true);
    loop.frames(FramePacer::kVsyncWatch + 1, 1 * kMs);
    EXPECT_EQ(loop.pacer.mode(), Mode::VsyncIgnored);
    EXPECT_EQ(loop.pacer.describe(), "vsync ignored, paced to 60 Hz");
    const std::size_t before = loop.starts.size();
    loop.frames(10, 1 * kMs);
    for (std::size_t i = before + 1; i < loop.starts.size(); ++i)
      EXPECT_EQ(loop.gap(i), 16'666'667) << i;
    loop.pacer.configure(75, 0, true);
    EXPECT_EQ(loop.pacer.mode(), Mode::VsyncIgnored);
    EXPECT_DOUBLE_EQ(loop.pacer.rate(), 75);
  }
}

}  // namespace
