// Box2D without its profiling timers. Box2D 2.4.1 times every phase of
// b2World::Step and b2Island::Solve with b2Timer (a gettimeofday per read)
// and has no switch to skip it. Debian's libbox2d calls the timer through
// its procedure linkage table, so an executable that defines b2Timer's three
// members gets its own in place of the library's: these read no clock, and
// b2World::GetProfile() then reads all zeros.
//
// Linked into bench_run_untimed_box2d only, to measure what the timers cost.
#include <box2d/b2_timer.h>

b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}

void b2Timer::Reset() {}

float b2Timer::GetMilliseconds() const {
  return 0.0f;
}
