/*
 * Checks the replay file format and the recorder that produces it. A hand-built replay is written,
 * read back and compared field by field, then cut short or damaged to see how much survives. The
 * recorder test goes the other way round: it listens to a live Input, writes real files and reads
 * them with the same reader. Frames refer to their events by a first index and a count into one
 * shared list, so a frame's events are checked through that pair.
 */
#include "engine/replay/replay_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/input/input.h"
#include "engine/replay/recorder.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace engine::replay;
using Type = Event::Type;

// A replay with one event of every kind, runs of equal frames, a change of
// frame length in both directions and digests inside and at the end of runs.
Replay sample() {
  Replay r;
  r.header.build = "korvan test";
  r.header.seed = 0x0123456789ABCDEFull;
  r.header.start_ticks = 123456;
  r.header.clock = {12.5, 7.25, 7.24, 0.5f, 999};
  r.header.focused = false;
  r.header.output_width = 540;
  r.header.output_height = 960;
  r.header.scene = 2;
  r.header.setup = R"({"setup": true})";
  r.events = {
      {Type::Key, 5, 1, 0, 0, {}},
      {Type::PadButton, 3, 0, 0, 0, {}},
      {Type::PadAxis, 1, 0, -0.75f, 0, {}},
      {Type::Pointer, 0, 2, 10.5f, 900.25f, {}},
      {Type::Text, 0, 0, 0, 0, " Ann "},
      {Type::PadConnection, 0, 1, 0, 0, "Pad"},
      {Type::ReleaseAll, 0, 0, 0, 0, {}},
      {Type::Focus, 0, 0, 0, 0, {}},
      {Type::Pause, 0, 1, 0, 0, {}},
      {Type::OutputSize, 0, 0, 1080, 1920, {}},
      {Type::External, 2, 0, 0, 0, "impression"},
      // A mouse's click (whole pixels, released where it was pressed), and
      // a touch that moved.
      {Type::Pointer, 0, 0, 270, 480, {}},
      {Type::Pointer, 1, 0, 270, 480, {}},
      {Type::Pointer, 0, 1, -0.0f, 5, {}},
      {Type::Pointer, 1, 1, 7.5f, 5, {}},
  };
  // first and count select a range of r.events. The calls below use 0 to 3, 4 to 10, 11 to 12 and
  // 13 to 14, which together cover the 15 events above, so adding an event means adjusting these
  // ranges.
  auto frame = [&r](std::uint32_t delta, std::uint32_t first = 0, std::uint32_t count = 0) {
    r.frames.push_back({delta, first, count, std::nullopt});
  };
  for (int i = 0; i < 300; ++i) frame(1000);
  frame(1000, 0, 4);
  frame(1017);
  frame(983, 4, 7);
  frame(1000, 11, 2);
  frame(1000, 13, 2);
  for (int i = 0; i < 250; ++i) frame(20000);
  // A window's 60 Hz read in whole milliseconds, with an event now and then.
  for (int i = 0; i < 400; ++i) frame(i % 3 == 1 ? 960 : 1020, 0, i % 37 == 0 ? 1 : 0);
  // A frame that takes no time at all must survive the trip too.
  frame(0);
  // Each digest contains its frame's index, so one attached to the wrong frame after reading shows
  // up as a mismatch.
  for (std::size_t i = 59; i < r.frames.size(); i += 60) r.frames[i].digest = 0xDEAD0000u + i;
  r.frames.back().digest = 7;
  r.ending = Ending{"68.62", 12, static_cast<std::uint32_t>(r.frames.size()), "Ann", 1};
  return r;
}

// Compares the first n frames, with their events matched by content and not by index, because the
// two replays may lay out their event lists differently. A failed ASSERT leaves only this helper;
// the calling test carries on.
void expect_same_frames(const Replay& a, const Replay& b, std::size_t n) {
  ASSERT_GE(a.frames.size(), n);
  ASSERT_GE(b.frames.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(a.frames[i].delta_ticks, b.frames[i].delta_ticks) << "frame " << i;
    ASSERT_EQ(a.frames[i].digest, b.frames[i].digest) << "frame " << i;
    ASSERT_EQ(a.frames[i].event_count, b.frames[i].event_count) << "frame " << i;
    for (std::uint32_t k = 0; k < a.frames[i].event_count; ++k)
      ASSERT_EQ(a.events[a.frames[i].first_event + k], b.events[b.frames[i].first_event + k]);
  }
}

TEST(ReplayFormat, AWrittenReplayReadsBackExactlyInAnyChunkSize) {
  const Replay r = sample();
  // One frame per chunk and seven per chunk split the long runs of equal frames, while 100000 puts
  // all 956 frames in a single chunk. The result must be the same each time.
  for (std::uint32_t per_chunk : {1u, 7u, 120u, 100000u}) {
    const auto bytes = write_replay(r, per_chunk);
    const ReadResult read = read_replay(bytes);
    ASSERT_TRUE(read.replay) << read.error;
    const Replay& back = *read.replay;
    EXPECT_FALSE(back.torn);
    EXPECT_EQ(back.header.build, r.header.build);
    EXPECT_EQ(back.header.seed, r.header.seed);
    EXPECT_EQ(back.header.start_ticks, r.header.start_ticks);
    EXPECT_EQ(back.header.clock.fixed_time, r.header.clock.fixed_time);
    EXPECT_EQ(back.header.clock.time_scale, r.header.clock.time_scale);
    EXPECT_EQ(back.header.clock.frame_count, r.header.clock.frame_count);
    EXPECT_EQ(back.header.focused, r.header.focused);
    EXPECT_EQ(back.header.setup, r.header.setup);
    ASSERT_EQ(back.frames.size(), r.frames.size()) << per_chunk;
    expect_same_frames(back, r, r.frames.size());
    ASSERT_TRUE(back.ending);
    EXPECT_EQ(back.ending->score, "68.62");
    EXPECT_EQ(back.ending->name, "Ann");
    EXPECT_EQ(back.ending->frames, r.frames.size());
  }
  // Equal frames cost nothing much (the 300 plain 60 Hz frames are one run),
  // and frames of two lengths a bit each.
  EXPECT_LT(write_replay(r).size(), 650u);
}

TEST(ReplayFormat, ACutOrDamagedTailKeepsTheFramesBeforeIt) {
  const Replay r = sample();
  const auto bytes = write_replay(r, 50);
  // Five bytes come before the first chunk, the last of them the format version. The two nines
  // cancel, so this is 5 plus the size of the header chunk.
  const std::size_t header_end = 5 + 9 + header_chunk(r.header).size() - 9;
  // Tries every length from a bare header up to one byte short of the whole file. The ending is
  // lost in each case, but what is read must still be a correct beginning of the recording.
  for (std::size_t cut = header_end; cut < bytes.size(); ++cut) {
    const ReadResult read = read_replay(std::span(bytes).first(cut));
    ASSERT_TRUE(read.replay) << "cut at " << cut << ": " << read.error;
    EXPECT_FALSE(read.replay->ending) << cut;
    expect_same_frames(*read.replay, r, read.replay->frames.size());
  }
  // A flipped byte in the third chunk of frames ends the recording there.
  auto damaged = bytes;
  // The position is worked out from the size of the first chunk. Chunks hold 50 frames, so damage
  // in the third must leave frames 0 to 99: exactly 100.
  const std::size_t first = header_end,
                    chunk = frames_chunk(std::span(r.frames).first(50), r.events).size();
  damaged[first + 2 * chunk + 12] ^= 0x40;
  const ReadResult read = read_replay(damaged);
  ASSERT_TRUE(read.replay);
  EXPECT_TRUE(read.replay->torn);
  EXPECT_EQ(read.replay->frames.size(), 100u);
  EXPECT_FALSE(read.replay->ending);
}

TEST(ReplayFormat, WhatIsNoReplayIsAnErrorLine) {
  const auto good = write_replay(sample());
  auto newer = good;
  // Byte 4 holds the format version. A newer one gets its own message instead of being reported as
  // damage.
  newer[4] = kFormatVersion + 1;
  auto header = good;
  // The header chunk starts at byte 5, so this flips one bit inside it. Unlike damage among the
  // frames, a bad header leaves no replay at all.
  header[5 + 9 + 3] ^= 1;
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* error;
  } cases[] = {
      {{}, "not a replay"},
      {{'K', 'R', 'P'}, "not a replay"},
      {std::vector<std::uint8_t>(good.begin(), good.begin() + 5), "header is damaged"},
      {std::vector<std::uint8_t>(good.begin(), good.begin() + 20), "header is damaged"},
      {newer, "this build reads format 1"},
      {header, "header is damaged"},
  };
  for (const auto& c : cases) {
    const ReadResult read = read_replay(c.bytes);
    EXPECT_FALSE(read.replay);
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
  }
}

TEST(ReplayFormat, ChecksumsMatchTheirReferenceValues) {
  const std::string text = "123456789";
  // The span only borrows the string's bytes, so text has to outlive it.
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ(crc32(bytes), 0xCBF43926u);
  const std::string abc = "abc";
  EXPECT_EQ(sha256_hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A file that cannot be opened gives an empty vector, which read_replay then reports as "not a
// replay".
std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The recorder hears the input's feed in order, puts events fed between two
// frames on the second, and a recorder dropped without an ending (a crash)
// leaves every whole chunk readable.
TEST(ReplayRecorder, RecordsTheFeedInOrderAndADroppedRunKeepsItsChunks) {
  testing_support::TempFolder dir;
  Header h;
  h.build = "b";
  engine::Input input;
  {
    Recorder rec(dir / "ended.krpl", h, 2);
    input.set_feed_listener(&rec);
    // Fed before the first frame call, so it belongs to frame 0. The three inputs after the second
    // frame call all go to frame 2, and frame 1 stays empty.
    input.key_down(engine::Key::Space);
    rec.frame(1000);
    rec.frame(1000);
    input.key_up(engine::Key::Space);
    input.pointer({engine::PointerEvent::Kind::Down, 0, {3, 4}});
    input.release_all();  // one event, not a key-up for every key
    rec.frame(1017);
    rec.digest(42);
    // input outlives this block but rec does not, so the listener is taken away before rec is
    // destroyed.
    input.set_feed_listener(nullptr);
    EXPECT_FALSE(rec.finish(Ending{"1.00", 0, 3, "", 1}).empty());
  }
  const ReadResult ended = read_replay(read_file(dir / "ended.krpl"));
  ASSERT_TRUE(ended.replay) << ended.error;
  const Replay& r = *ended.replay;
  ASSERT_EQ(r.frames.size(), 3u);
  EXPECT_EQ(r.frames[0].event_count, 1u);
  EXPECT_EQ(r.frames[1].event_count, 0u);
  ASSERT_EQ(r.frames[2].event_count, 3u);
  EXPECT_EQ(r.events[r.frames[2].first_event].type, Type::Key);
  EXPECT_EQ(r.events[r.frames[2].first_event + 1].type, Type::Pointer);
  EXPECT_EQ(r.events[r.frames[2].first_event + 2].type, Type::ReleaseAll);
  EXPECT_EQ(r.frames[2].digest, 42u);
  ASSERT_TRUE(r.ending);

  {
    Recorder rec(dir / "dropped.krpl", h, 2);
    // No finish call follows. All five frames are still expected back, and only the ending is
    // absent.
    for (int i = 0; i < 5; ++i) rec.frame(1000);
  }
  const ReadResult dropped = read_replay(read_file(dir / "dropped.krpl"));
  ASSERT_TRUE(dropped.replay) << dropped.error;
  EXPECT_EQ(dropped.replay->frames.size(), 5u);
  EXPECT_FALSE(dropped.replay->ending);
}

}  // namespace
