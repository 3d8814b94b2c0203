#include "engine/platform/frame_overlay.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::FrameOverlay;
using engine::FrameTimes;

TEST(FrameTimes, P99IsTheNearestRankOfTheLastSeconds) {
  FrameTimes t;
  EXPECT_EQ(t.p99_frame_ms(), 0.0);
  // 1..100: the 99th of a hundred.
  for (int i = 1; i <= 100; ++i) t.add(i * 0.01, 101 - i, i);
  EXPECT_EQ(t.p99_frame_ms(), 99.0);
  EXPECT_EQ(t.p99_work_ms(), 99.0);

  // Five slow frames in a thousand are under the 1 %; twenty are not.
  FrameTimes few, many;
  for (int i = 0; i < 1000; ++i) {
    const double at = i / 60.0;
    few.add(at, i % 200 == 0 ? 50.0 : 16.7, 2.0);
    many.add(at, i % 50 == 0 ? 50.0 : 16.7, 2.0);
  }
  EXPECT_EQ(few.p99_frame_ms(), 16.7);
  EXPECT_EQ(many.p99_frame_ms(), 50.0);
}

TEST(FrameTimes, OldFramesLeaveTheWindowAndAFullRingDropsTheOldest) {
  FrameTimes t;
  for (int i = 0; i < 30; ++i) t.add(i / 60.0, 80.0, 70.0);  // a bad half second
  for (int i = 0; i < 60 * 6; ++i) t.add(1.0 + i / 60.0, 16.7, 3.0);
  EXPECT_EQ(t.p99_frame_ms(), 16.7);
  EXPECT_LE(t.count(), static_cast<std::size_t>(FrameTimes::kWindowSeconds * 60) + 1);

  FrameTimes fast;  // more frames in the window than the ring holds
  for (std::size_t i = 0; i < FrameTimes::kCapacity + 100; ++i)
    fast.add(static_cast<double>(i) * 1e-4, i < 200 ? 9.0 : 1.0, 1.0);
  EXPECT_EQ(fast.count(), FrameTimes::kCapacity);
  EXPECT_EQ(fast.p99_frame_ms(), 9.0);  // 100 of the slow ones are still in it
}

TEST(FrameOverlay, ReadsTheFramesFourTimesASecondWhileShown) {
  FrameOverlay o;
  o.set_context("cpu", "paced to 60 Hz");
  o.add_frame(9.9, 1000 / 60.0, 3.0);  // hidden: kept, not read
  EXPECT_EQ(std::string(o.lines()[0]), "frame 0.0 ms \u00B7 0 fps \u00B7 work 0.0 ms");
  o.set_shown(true);
  o.add_frame(10.0, 1000 / 60.0, 3.0);  // shown: read at once
  EXPECT_EQ(std::string(o.lines()[0]), "frame 16.7 ms \u00B7 60 fps \u00B7 work 3.0 ms");
  EXPECT_EQ(std::string(o.lines()[1]), "p99 of 5 s: frame 16.7 ms \u00B7 work 3.0 ms");
  EXPECT_EQ(std::string(o.lines()[2]), "cpu \u00B7 paced to 60 Hz");
  // A slow frame shows at the next refresh, not before; the figures are
  // the mean of the frames since, and the p99 keeps it.
  o.add_frame(10.1, 100.0, 90.0);
  EXPECT_EQ(std::string(o.lines()[0]), "frame 16.7 ms \u00B7 60 fps \u00B7 work 3.0 ms");
  o.add_frame(10.0 + FrameOverlay::kRefreshSeconds, 1000 / 60.0, 3.0);
  EXPECT_EQ(std::string(o.lines()[0]), "frame 58.3 ms \u00B7 17 fps \u00B7 work 46.5 ms");
  EXPECT_EQ(std::string(o.lines()[1]), "p99 of 5 s: frame 100.0 ms \u00B7 work 90.0 ms");
}

TEST(FrameOverlay, DrawsAtTheLeftEdgeOnlyWhenShown) {
  auto d = engine::render::RenderDevice::create_offscreen(270, 480);
  ASSERT_TRUE(d);
  const engine::Color sky = engine::Color::hex(0x203040);
  FrameOverlay o;
  o.set_context("cpu", "headless");
  o.add_frame(1.0, 16.7, 2.0);
  auto frame = [&] {
    d->begin_frame(sky);
    o.draw(*d);
    return render_test::capture(*d);
  };
  EXPECT_EQ(frame().count_not(sky, 2), 0);
  o.toggle();
  const render_test::Pixels shown = frame();
  // A box at the left edge, below the top fifth, a third of the height at most.
  int inside = 0, outside = 0, top = 480, bottom = -1, rightmost = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 270; ++x) {
      if (std::abs(shown.red(x, y) - 0x20) <= 2 && std::abs(shown.blue(x, y) - 0x40) <= 2) continue;
      (y >= 96 && y < 160 ? inside : outside) += 1;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      rightmost = std::max(rightmost, x);
    }
  EXPECT_GT(inside, 500);
  EXPECT_EQ(outside, 0);
  EXPECT_LT(rightmost, 269);
  EXPECT_GT(bottom, top);
}

}  // namespace
