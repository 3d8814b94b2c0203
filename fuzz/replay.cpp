// A replay file as whatever bytes a disk, a crash or a player may leave:
// reading never crashes; what it reads points only inside itself, and
// written again it reads back the same. The clock it starts from is one a
// run can be at: restored, the first frames' fixed steps end (a few per
// frame), so a playback can never spin.
#include <cstdint>
#include <span>

#include "app/korvan/replay_session.h"
#include "engine/core/clock.h"
#include "engine/replay/replay_format.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rp = engine::replay;
  const rp::ReadResult read = rp::read_replay(std::span(data, size));
  if (!read.replay) {
    FUZZ_CHECK(!read.error.empty());
    return 0;
  }
  const rp::Replay& r = *read.replay;
  for (const rp::Frame& f : r.frames)
    FUZZ_CHECK(static_cast<std::size_t>(f.first_event) + f.event_count <= r.events.size());
  (void)korvan::read_setup(r.header.setup);

  FUZZ_CHECK(engine::clock_state_problem(r.header.clock) == nullptr);
  engine::Clock clock;
  FUZZ_CHECK(clock.restore(r.header.clock, 0.0));
  clock.set_time_scale(1.0f);
  for (int frame = 1; frame <= 3; ++frame) {
    clock.begin_frame(frame * 0.5);  // longer than the capped delta
    int steps = 0;
    while (clock.next_fixed_step()) FUZZ_CHECK(++steps <= 100);
    clock.end_fixed_steps();
  }

  const auto again = rp::write_replay(r);
  const rp::ReadResult back = rp::read_replay(again);
  FUZZ_CHECK(back.replay && !back.replay->torn);
  FUZZ_CHECK(back.replay->frames.size() == r.frames.size());
  FUZZ_CHECK(back.replay->events.size() == r.events.size());
  FUZZ_CHECK(back.replay->ending.has_value() == r.ending.has_value());
  for (std::size_t i = 0; i < r.frames.size(); ++i) {
    FUZZ_CHECK(back.replay->frames[i].delta_ticks == r.frames[i].delta_ticks);
    FUZZ_CHECK(back.replay->frames[i].digest == r.frames[i].digest);
  }
  return 0;
}
