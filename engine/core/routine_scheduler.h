#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/routine.h"

namespace engine {

class Clock;
class Behaviour;

// Runs the routines of every behaviour. A routine ends when it returns, or when
// its behaviour's object is deactivated or destroyed (stop_owned_by).
class RoutineScheduler {
 public:
  explicit RoutineScheduler(const Clock& clock) : clock_(clock) {}
  ~RoutineScheduler();

  // Starts a routine: it runs now up to its first wait.
  void start(Behaviour* owner, Routine routine);
  void stop_owned_by(const Behaviour* owner);
  void stop_all();

  // The routine phase of the frame (game-time, real-time, next-frame and
  // condition waits) and the end-of-frame phase.
  void resume_frame();
  void resume_end_of_frame();

  std::size_t count() const;
  std::size_t count_owned_by(const Behaviour* owner) const;

  // Used by the awaitables.
  void fill_wait(RoutineWait& wait, RoutineWait::Kind kind, double seconds) const;

 private:
  struct Entry {
    Routine::Handle handle;
    const Behaviour* owner;
    bool cancelled = false;
  };
  void run(std::size_t index);
  bool ready(const Entry& e, bool end_of_frame_phase) const;
  void compact();

  const Clock& clock_;
  std::vector<Entry> entries_;
  int running_depth_ = 0;
};

}  // namespace engine
