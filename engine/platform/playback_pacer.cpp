#include "engine/platform/playback_pacer.h"

namespace engine {

int PlaybackPacer::frame(PlaybackFrames& frames) {
  pacer_.begin_frame();
  const std::int64_t now = clock_.now_ns();
  const double elapsed = started_ ? static_cast<double>(now - last_ns_) / 1e9 : 0.0;
  started_ = true;
  last_ns_ = now;
  if (frames.done()) return 0;

  int played = 0;
  if (step_) {
    step_ = false;
    owed_ = 0.0;
    frames.play(true);
    return 1;
  }
  if (paused_) {
    owed_ = 0.0;
    return 0;
  }
  if (fast_) {
    // As fast as it goes, within half the frame's period so the window
    // still answers; the last frame played is the one shown.
    owed_ = 0.0;
    const auto budget = static_cast<std::int64_t>(5e8 / pacer_.rate());
    while (!frames.done()) {
      const bool last = played + 1 >= kMostFastFrames || clock_.now_ns() - now >= budget;
      frames.play(last);
      ++played;
      if (last) break;
    }
    return played;
  }
  owed_ += elapsed * speed_;
  while (played < kMostFramesAtOnce && !frames.done()) {
    const double seconds = frames.next_seconds();
    if (owed_ < seconds) break;
    owed_ -= seconds;
    // Behind: only the last frame due is drawn (the next ones taken to be
    // as long as this one).
    frames.play(owed_ < seconds || played + 1 >= kMostFramesAtOnce);
    ++played;
  }
  return played;
}

}  // namespace engine
