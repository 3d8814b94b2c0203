// A slow disk for the benchmarks, loaded with LD_PRELOAD: every fsync and
// fdatasync of the process (SQLite's commits included, through libc) first
// sleeps for KORVAN_FSYNC_DELAY_MS milliseconds (30 when unset; 0 counts the
// calls without slowing them), then does the real call.
//
//   LD_PRELOAD=build/bench/bench/libkorvan_slow_fsync.so build/bench/bench/bench_saves
//
// The benchmark finds korvan_slow_fsync_delay_ms() and korvan_slow_fsync_calls()
// with dlsym to tell that the shim is in and how many syncs a frame made.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef int (*sync_fn)(int);

static atomic_long g_calls;
static atomic_long g_delay_ms = -1;

long korvan_slow_fsync_delay_ms(void) {
  long delay = atomic_load(&g_delay_ms);
  if (delay >= 0) return delay;
  delay = 30;
  const char* text = getenv("KORVAN_FSYNC_DELAY_MS");
  if (text && *text) {
    char* end = NULL;
    const long value = strtol(text, &end, 10);
    if (*end == '\0' && value >= 0 && value <= 60000) delay = value;
  }
  atomic_store(&g_delay_ms, delay);
  return delay;
}

long korvan_slow_fsync_calls(void) {
  return atomic_load(&g_calls);
}

static void wait_for_disk(void) {
  atomic_fetch_add(&g_calls, 1);
  const long ms = korvan_slow_fsync_delay_ms();
  if (ms <= 0) return;
  struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
  // A signal cuts the sleep short; sleep out the rest.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

static sync_fn g_fsync;
static sync_fn g_fdatasync;

// Resolved when the shim loads, before any thread of the program runs.
__attribute__((constructor)) static void find_real_calls(void) {
  g_fsync = (sync_fn)dlsym(RTLD_NEXT, "fsync");
  g_fdatasync = (sync_fn)dlsym(RTLD_NEXT, "fdatasync");
  korvan_slow_fsync_delay_ms();
}

static int call_real(sync_fn real, int fd) {
  if (!real) {
    errno = ENOSYS;
    return -1;
  }
  return real(fd);
}

int fsync(int fd) {
  const int saved = errno;
  wait_for_disk();
  errno = saved;
  return call_real(g_fsync, fd);
}

int fdatasync(int fd) {
  const int saved = errno;
  wait_for_disk();
  errno = saved;
  return call_real(g_fdatasync, fd);
}
