/*
 * Keeps the handles of suspended coroutines in a list and resumes each one when its wait is over.
 * start ties the promise to this scheduler and runs the routine to its first wait; the
 * await_suspend functions record that wait in the promise through fill_wait, and the two resume
 * phases test it with ready. Stopping only flags entries. compact destroys the flagged ones, and
 * only while no routine is running.
 */
#include "engine/core/routine_scheduler.h"

#include <algorithm>

#include "engine/core/clock.h"

namespace engine {

namespace {
constexpr double kSlack = 1e-6;
// start sets this pointer before the first resume, so it is there by the time a routine awaits
// anything.
RoutineScheduler* scheduler_of(Routine::Handle h) {
  return h.promise().scheduler;
}
}  // namespace

void WaitGameSeconds::await_suspend(Routine::Handle h) const {
  scheduler_of(h)->fill_wait(h.promise().wait, RoutineWait::Kind::GameSeconds, seconds);
}
void WaitRealSeconds::await_suspend(Routine::Handle h) const {
  scheduler_of(h)->fill_wait(h.promise().wait, RoutineWait::Kind::RealSeconds, seconds);
}
void WaitNextFrame::await_suspend(Routine::Handle h) const {
  scheduler_of(h)->fill_wait(h.promise().wait, RoutineWait::Kind::NextFrame, 0);
}
void WaitEndOfFrame::await_suspend(Routine::Handle h) const {
  scheduler_of(h)->fill_wait(h.promise().wait, RoutineWait::Kind::EndOfFrame, 0);
}
void WaitUntil::await_suspend(Routine::Handle h) const {
  auto& w = h.promise().wait;
  scheduler_of(h)->fill_wait(w, RoutineWait::Kind::Until, 0);
  // Has to follow fill_wait, which clears the predicate.
  w.predicate = predicate;
}

RoutineScheduler::~RoutineScheduler() {
  stop_all();
}

// Times are stored as absolute deadlines: a wait of 0.5 issued at game time 10.0 ends at 10.5.
// Clearing the predicate also frees what an earlier Until wait had captured.
void RoutineScheduler::fill_wait(RoutineWait& wait, RoutineWait::Kind kind, double seconds) const {
  wait.kind = kind;
  wait.issued_frame = clock_.frame_count();
  wait.predicate = nullptr;
  switch (kind) {
    case RoutineWait::Kind::GameSeconds:
      wait.until_time = clock_.time() + seconds;
      break;
    case RoutineWait::Kind::RealSeconds:
      wait.until_time = clock_.real_time() + seconds;
      break;
    default:
      wait.until_time = 0.0;
  }
}

void RoutineScheduler::start(Behaviour* owner, Routine routine) {
  Routine::Handle h = routine.release();
  if (!h) return;
  h.promise().scheduler = this;
  // From here the entry owns the coroutine, since release emptied the Routine, and compact is what
  // destroys it.
  entries_.push_back({h, owner});
  run(entries_.size() - 1);
  // When a running routine starts another, the cleanup is left to the outer call.
  if (running_depth_ == 0) compact();
}

void RoutineScheduler::run(std::size_t index) {
  // A copy, because a nested start can grow entries_ and invalidate references into it.
  Routine::Handle h = entries_[index].handle;
  // While the depth is above zero compact does nothing, so indexes stay valid and a coroutine is
  // not destroyed while it runs.
  ++running_depth_;
  h.resume();
  --running_depth_;
  // Entries may have moved while the routine ran (it may start others).
  if (h.done()) entries_[index].cancelled = true;
}

bool RoutineScheduler::ready(const Entry& e, bool end_of_frame_phase) const {
  const RoutineWait& w = e.handle.promise().wait;
  // Decided before the frame check, so an end-of-frame wait issued during resume_frame ends in the
  // same frame.
  if (end_of_frame_phase) return w.kind == RoutineWait::Kind::EndOfFrame;
  if (w.kind == RoutineWait::Kind::EndOfFrame) return false;
  // A wait issued in frame 7 can end in frame 8 at the earliest, even one of zero seconds.
  if (w.issued_frame >= clock_.frame_count()) return false;
  switch (w.kind) {
    // A microsecond of slack: 0.2f is a hair above 0.2, and twelve 60 Hz
    // frames must be enough for it.
    case RoutineWait::Kind::GameSeconds:
      return clock_.time() + kSlack >= w.until_time;
    case RoutineWait::Kind::RealSeconds:
      return clock_.real_time() + kSlack >= w.until_time;
    case RoutineWait::Kind::NextFrame:
      return true;
    case RoutineWait::Kind::Until:
      // An empty predicate counts as fulfilled; calling it would throw.
      return !w.predicate || w.predicate();
    default:
      return true;
  }
}

void RoutineScheduler::resume_frame() {
  // The count is fixed up front: routines started during the loop land behind it and have already
  // run to their first wait.
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (entries_[i].cancelled) continue;
    if (!ready(entries_[i], false)) continue;
    run(i);
  }
  compact();
}

void RoutineScheduler::resume_end_of_frame() {
  // Each entry gets one turn per pass, so a routine that awaits the end of frame again in a loop
  // resumes next frame instead of spinning here.
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (entries_[i].cancelled) continue;
    if (!ready(entries_[i], true)) continue;
    run(i);
  }
  compact();
}

void RoutineScheduler::stop_owned_by(const Behaviour* owner) {
  for (auto& e : entries_) {
    // Only flagged, because the caller may be one of these routines; it then runs on to its next
    // wait and is not resumed again.
    if (e.owner == owner) e.cancelled = true;
  }
  if (running_depth_ == 0) compact();
}

void RoutineScheduler::stop_all() {
  for (auto& e : entries_) e.cancelled = true;
  if (running_depth_ == 0) compact();
}

void RoutineScheduler::compact() {
  if (running_depth_ > 0) return;
  // remove_if applies the test exactly once per entry, so each flagged handle is destroyed once.
  // Finished routines need this too, as final_suspend keeps their frames alive.
  auto it = std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) {
    if (e.cancelled) {
      Routine::Handle handle = e.handle;  // a copy: not every library's destroy() is const
      handle.destroy();
      return true;
    }
    return false;
  });
  entries_.erase(it, entries_.end());
}

// Flagged entries can linger until compact runs, so they are left out of the count.
std::size_t RoutineScheduler::count() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.cancelled; }));
}

std::size_t RoutineScheduler::count_owned_by(const Behaviour* owner) const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(),
                    [&](const Entry& e) { return !e.cancelled && e.owner == owner; }));
}

}  // namespace engine
