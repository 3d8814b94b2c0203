// A slow disk for the benchmarks, loaded with LD_PRELOAD: every fsync and
// fdatasync of the process (SQLite's commits included, through libc) first
// sleeps for KORVAN_FSYNC_DELAY_MS milliseconds (30 when unset; 0 counts the
// calls without slowing them), then does the real call. With
// KORVAN_WRITE_DELAY_MS set, every write, pwrite and pwrite64 to a regular
// file sleeps that long first too (a disk slow to take any write: what a
// frame that writes on its own thread would wait for).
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
#include <sys/stat.h>
#include <sys/types.h>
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

typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);
static write_fn g_write;
static pwrite_fn g_pwrite;
static pwrite_fn g_pwrite64;
static long g_write_delay_ms;

// Resolved when the shim loads, before any thread of the program runs.
__attribute__((constructor)) static void find_real_calls(void) {
  g_fsync = (sync_fn)dlsym(RTLD_NEXT, "fsync");
  g_fdatasync = (sync_fn)dlsym(RTLD_NEXT, "fdatasync");
  g_write = (write_fn)dlsym(RTLD_NEXT, "write");
  g_pwrite = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite");
  g_pwrite64 = (pwrite_fn)dlsym(RTLD_NEXT, "pwrite64");
  const char* text = getenv("KORVAN_WRITE_DELAY_MS");
  if (text && *text) {
    char* end = NULL;
    const long value = strtol(text, &end, 10);
    if (*end == '\0' && value >= 0 && value <= 60000) g_write_delay_ms = value;
  }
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

long korvan_slow_write_delay_ms(void) {
  return g_write_delay_ms;
}

// Only files wait: a pipe or a terminal (the benchmark's own output) does not.
static void wait_to_write(int fd) {
  if (g_write_delay_ms <= 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  struct timespec left = {g_write_delay_ms / 1000, (g_write_delay_ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

ssize_t write(int fd, const void* buffer, size_t n) {
  const int saved = errno;
  wait_to_write(fd);
  errno = saved;
  if (!g_write) {
    errno = ENOSYS;
    return -1;
  }
  return g_write(fd, buffer, n);
}

ssize_t pwrite(int fd, const void* buffer, size_t n, off_t at) {
  const int saved = errno;
  wait_to_write(fd);
  errno = saved;
  if (!g_pwrite) {
    errno = ENOSYS;
    return -1;
  }
  return g_pwrite(fd, buffer, n, at);
}

ssize_t pwrite64(int fd, const void* buffer, size_t n, off_t at) {
  const int saved = errno;
  wait_to_write(fd);
  errno = saved;
  if (!g_pwrite64) {
    errno = ENOSYS;
    return -1;
  }
  return g_pwrite64(fd, buffer, n, at);
}
