// The CPU a process spends per shown frame, all its threads together: an
// LD_PRELOAD shim over SDL's two ways of showing a frame (a renderer's
// present, a window surface's update) that reads the process's CPU clock
// at each. At exit it writes the frames' figures to $KORVAN_FRAME_CPU_OUT
// (or stderr), after the first $KORVAN_FRAME_CPU_SKIP frames (default 120,
// the start-up and the first pictures being kept).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kMaxFrames = 1 << 20 };
static double* cpu_ms;  // per frame
static int frames, seen, skip = -1;
static double last_cpu, first_wall, last_wall, first_cpu;

static double clock_ms(clockid_t id) {
  struct timespec t;
  clock_gettime(id, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static void shown(void) {
  if (skip < 0) {
    const char* s = getenv("KORVAN_FRAME_CPU_SKIP");
    skip = s ? atoi(s) : 120;
    cpu_ms = malloc(sizeof(double) * kMaxFrames);
  }
  const double cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
  const double wall = clock_ms(CLOCK_MONOTONIC);
  if (seen == skip) {
    first_cpu = cpu;
    first_wall = wall;
  } else if (seen > skip && frames < kMaxFrames && cpu_ms) {
    cpu_ms[frames++] = cpu - last_cpu;
    last_wall = wall;
  }
  last_cpu = cpu;
  ++seen;
}

int SDL_UpdateWindowSurface(void* window) {
  static int (*real)(void*);
  if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
  const int r = real(window);
  shown();
  return r;
}

void SDL_RenderPresent(void* renderer) {
  static void (*real)(void*);
  if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  real(renderer);
  shown();
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

__attribute__((destructor)) static void report(void) {
  if (frames < 2) return;
  const char* path = getenv("KORVAN_FRAME_CPU_OUT");
  FILE* out = path ? fopen(path, "w") : stderr;
  if (!out) return;
  qsort(cpu_ms, (size_t)frames, sizeof(double), by_value);
  double total = 0;
  for (int i = 0; i < frames; ++i) total += cpu_ms[i];
  const double wall = last_wall - first_wall;
  fprintf(out, "frames %d fps %.0f cpu_ms_p50 %.2f cpu_ms_p99 %.2f cpu_ms_max %.2f cpu_ms_mean %.2f cpu_percent %.0f\n",
          frames, wall > 0 ? frames * 1000.0 / wall : 0.0, cpu_ms[frames / 2],
          cpu_ms[(int)(frames * 0.99)], cpu_ms[frames - 1], total / frames,
          wall > 0 ? 100.0 * total / wall : 0.0);
  if (path) fclose(out);
}
