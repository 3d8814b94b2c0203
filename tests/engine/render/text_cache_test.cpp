#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/render_device.h"
#include "tests/engine/render/pixels.h"

namespace {

using engine::Color;
using namespace engine::render;
using render_test::capture;
using render_test::Pixels;

// One label as the interface draws it, over stripes that show blending.
struct Label {
  std::string text;
  float size;
  Color color;
  FontWeight weight = FontWeight::Regular;
};

Pixels frame(RenderDevice& d, const std::vector<Label>& labels) {
  d.begin_frame(Color::hex(0x070B18));
  for (int i = 0; i < 16; ++i)
    d.fill_rect({static_cast<float>(30 * i), 0, 12, 360}, Color::hex(0x405080));
  float y = 40.0f;
  for (const Label& l : labels) {
    d.draw_text(l.text, {240.3f, y}, l.size, l.color, Align::Center, VAlign::Middle, l.weight);
    y += l.size + 12.0f;
  }
  return capture(d);
}

// What the same labels look like drawn glyph by glyph.
Pixels reference(const std::vector<Label>& labels) {
  auto d = RenderDevice::create_offscreen(480, 360);
  d->set_kept_pictures(false);
  return frame(*d, labels);
}

// Frames a label shows in before it is drawn from its kept picture.
constexpr int kFramesToKeep = TextCache::kAskedBeforeKept + 2;

int differing(const Pixels& got, const Pixels& want) {
  // Modulating a kept white picture rounds once more than the glyphs' own
  // modulation does: a step or two per channel at most.
  return got.count_different(want, 2);
}

TEST(TextCache, KeptTextsDrawWhatTheGlyphsDraw) {
  const std::vector<Label> labels = {
      {"PLAY", 96, Color::hex(0x2BB3C9), FontWeight::Bold},  // an atlas of its own size, scaled
      {"KOR", 130, Color::hex(0xFFD166), FontWeight::Bold},  // above the largest atlas
      {"hold the centre", 37, Color::hex(0xA0A8C0, 0.8f)},   // translucent, scaled down
      {"AWARDS \xE2\x98\x85 \xE2\x86\x92", 30, Color::hex(0xFFFFFF)},  // the atlas's symbols
      {"n\xC3\xA4me \xF0\x9F\x98\x80 \xE5\x90\x8D", 42, Color::hex(0xE0E0FF)},  // emoji, CJK
  };
  const Pixels want = reference(labels);
  auto d = RenderDevice::create_offscreen(480, 360);
  ASSERT_TRUE(d);
  Pixels got;
  for (int i = 0; i < kFramesToKeep; ++i) got = frame(*d, labels);
  EXPECT_EQ(d->cached_texts(), labels.size());
  EXPECT_EQ(differing(got, want), 0);
}

TEST(TextCache, ALabelThatChangesShowsItsNewLook) {
  // Each step is held for a few frames (so it is kept), then changed in one
  // way: a stale picture would still show the step before.
  const std::vector<Label> steps = {
      {"SCORE 120", 48, Color::hex(0xFFFFFF)},
      {"SCORE 121", 48, Color::hex(0xFFFFFF)},        // its text
      {"SCORE 121", 48, Color::hex(0xFF4060)},        // its colour
      {"SCORE 121", 48, Color::hex(0xFF4060, 0.4f)},  // its alpha (a pressed or disabled tint)
      {"SCORE 121", 56, Color::hex(0xFF4060, 0.4f)},  // its size
      {"SCORE 121", 56, Color::hex(0xFF4060, 0.4f), FontWeight::Bold},  // its weight
      {"\xF0\x9F\x98\x80 121", 56, Color::hex(0xFF4060)},  // colour glyphs, kept per colour
      {"\xF0\x9F\x98\x80 121", 56, Color::hex(0x40FF60)},
  };
  auto d = RenderDevice::create_offscreen(480, 360);
  ASSERT_TRUE(d);
  for (const Label& step : steps) {
    Pixels got;
    for (int i = 0; i < kFramesToKeep; ++i) got = frame(*d, {step});
    EXPECT_EQ(differing(got, reference({step})), 0) << step.text << " at " << step.size;
  }
}

TEST(TextCache, KeptTextsSurviveTheAtlasGrowingAndARendererReset) {
  const std::vector<Label> kept = {{"HIGHSCORES", 54, Color::hex(0xFFFFFF)}};
  const Pixels want = reference(kept);
  auto d = RenderDevice::create_offscreen(480, 360);
  ASSERT_TRUE(d);
  for (int i = 0; i < kFramesToKeep; ++i) frame(*d, kept);
  // A name with glyphs the atlas lacks adds them (its surface grows and its
  // texture is made again); the kept picture still draws the same.
  for (int i = 0; i < kFramesToKeep; ++i)
    frame(*d, {{"\xE5\xAE\x89\xE5\x85\xA8 \xE2\x98\x83 \xC5\x81\xC3\xB3"
                "d\xC5\xBA",
                54, Color::hex(0xFFFFFF)}});
  EXPECT_EQ(differing(frame(*d, kept), want), 0);
  // A new surface drops every texture and picture; they are made again.
  d->resize_offscreen(480, 360);
  Pixels got;
  for (int i = 0; i < kFramesToKeep; ++i) got = frame(*d, kept);
  EXPECT_EQ(differing(got, want), 0);
}

TEST(TextCache, ATextThatChangesEveryFewFramesIsNotKept) {
  // Every frame (a counter), and two or three frames at a time (the score,
  // which a physics step changes, in slow motion too).
  for (const int held : {1, 2, 3}) {
    auto d = RenderDevice::create_offscreen(480, 360);
    ASSERT_TRUE(d);
    for (int i = 0; i < 30 * held; ++i)
      frame(*d, {{"TIME " + std::to_string(i / held), 48, Color::hex(0xFFFFFF)}});
    EXPECT_EQ(d->cached_texts(), 0u) << held;
  }
}

}  // namespace
