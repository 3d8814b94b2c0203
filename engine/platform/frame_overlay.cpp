/*
 * Keeps a sliding window of frame timings and turns them into three lines of text drawn over the
 * game. Each frame enters the ring and the running sums; while shown, a refresh every quarter
 * second averages the sums, takes the percentiles over the ring and formats the lines into fixed
 * buffers. Drawing only reads those buffers, so figures stay still between refreshes.
 */
#include "engine/platform/frame_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/render/render_device.h"

namespace engine {

void FrameTimes::add(double at_seconds, double frame_ms, double work_ms) {
  // Samples arrive in time order, so expired ones are all at the front. A full ring gives up its
  // oldest even when still within the window, which keeps the write below from landing on a live
  // sample.
  while (count_ > 0 && (count_ == kCapacity || ring_[first_].at < at_seconds - kWindowSeconds)) {
    first_ = (first_ + 1) % kCapacity;
    --count_;
  }
  ring_[(first_ + count_) % kCapacity] = {at_seconds, frame_ms, work_ms};
  ++count_;
}

double FrameTimes::p99(double Sample::*field) {
  if (count_ == 0) return 0.0;
  // Copied out because nth_element reorders its input, and the ring must stay in time order for
  // add().
  for (std::size_t i = 0; i < count_; ++i) scratch_[i] = ring_[(first_ + i) % kCapacity].*field;
  // The nearest rank: the smallest value at least 99 % of the frames reach.
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(count_))) - 1;
  const auto begin = scratch_.begin();
  // With 250 samples, 0.99 * 250 = 247.5 rounds up to 248, so index 247 is selected without a full
  // sort.
  std::nth_element(begin, begin + static_cast<std::ptrdiff_t>(rank),
                   begin + static_cast<std::ptrdiff_t>(count_));
  return scratch_[rank];
}

namespace {

template <std::size_t N>
void copy_text(std::array<char, N>& to, std::string_view text) {
  // Longer text is cut to N - 1 bytes, leaving room for the terminator the %s formatting relies
  // on.
  const std::size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.begin(), n, to.begin());
  to[n] = '\0';
}

}  // namespace

void FrameOverlay::set_context(std::string_view backend, std::string_view pacing) {
  copy_text(backend_, backend);
  copy_text(pacing_, pacing);
  refresh_lines();
}

void FrameOverlay::add_frame(double now_seconds, double frame_ms, double work_ms) {
  times_.add(now_seconds, frame_ms, work_ms);
  sum_frame_ms_ += frame_ms;
  sum_work_ms_ += work_ms;
  ++frames_since_;
  // Hidden, it only keeps the frames: shown, it reads them at once.
  if (!shown_) {
    // The negative time makes the first shown frame refresh at once, averaging just this last
    // hidden frame and itself.
    refreshed_at_ = -1.0;
    sum_frame_ms_ = frame_ms;
    sum_work_ms_ = work_ms;
    frames_since_ = 1;
    return;
  }
  if (refreshed_at_ >= 0 && now_seconds - refreshed_at_ < kRefreshSeconds) return;
  refreshed_at_ = now_seconds;
  frame_ms_ = sum_frame_ms_ / frames_since_;
  work_ms_ = sum_work_ms_ / frames_since_;
  sum_frame_ms_ = sum_work_ms_ = 0;
  frames_since_ = 0;
  p99_frame_ms_ = times_.p99_frame_ms();
  p99_work_ms_ = times_.p99_work_ms();
  refresh_lines();
}

void FrameOverlay::refresh_lines() {
  // Derived from the mean frame time, so 20 ms reads as 50 fps; zero until a first refresh.
  const double fps = frame_ms_ > 0 ? 1000.0 / frame_ms_ : 0.0;
  std::snprintf(lines_[0].data(), lines_[0].size(),
                "frame %.1f ms \u00B7 %.0f fps \u00B7 work %.1f ms", frame_ms_, fps, work_ms_);
  std::snprintf(lines_[1].data(), lines_[1].size(),
                "p99 of %.0f s: frame %.1f ms \u00B7 work %.1f ms", FrameTimes::kWindowSeconds,
                p99_frame_ms_, p99_work_ms_);
  std::snprintf(lines_[2].data(), lines_[2].size(), "%s \u00B7 %s", backend_.data(),
                pacing_.data());
}

std::array<std::string_view, FrameOverlay::kLines> FrameOverlay::lines() const {
  std::array<std::string_view, kLines> out;
  // The views point into lines_, so they must not outlive the overlay, and the next refresh
  // rewrites their text.
  for (std::size_t i = 0; i < kLines; ++i) out[i] = lines_[i].data();
  return out;
}

void FrameOverlay::draw(render::RenderDevice& device) const {
  if (!shown_) return;
  const Vec2 output = device.output_size();
  // Sized for the output as the game's own texts are (a unit is a pixel of
  // a 960-pixel-high window), small, at the left edge below the corner's
  // controls, where a run's interface leaves room.
  const float unit = std::max(output.y / 960.0f, 0.5f);
  const float size = 11.0f * unit, pad = 4.0f * unit, gap = 2.0f * unit;
  device.set_screen_space();
  float width = 0, height = 0;
  std::array<Vec2, kLines> extents{};
  const auto text = lines();
  // Measured before anything is drawn, since the backing panel needs the widest line and the total
  // height and must go down beneath the text.
  for (std::size_t i = 0; i < kLines; ++i) {
    extents[i] = device.measure_text(text[i], size);
    width = std::max(width, extents[i].x);
    height += extents[i].y + (i > 0 ? gap : 0.0f);
  }
  const float x = 2 * pad, y = std::round(output.y * 0.215f);
  device.fill_rect({x, y, width + 2 * pad, height + 2 * pad}, Color::hex(0x000000, 0.65f));
  float line_y = y + pad;
  for (std::size_t i = 0; i < kLines; ++i) {
    device.draw_text(text[i], {x + pad, line_y}, size,
                     i == 0 ? Color::hex(0xffd54a) : Color::hex(0xe8eef7));
    line_y += extents[i].y + gap;
  }
}

}  // namespace engine
