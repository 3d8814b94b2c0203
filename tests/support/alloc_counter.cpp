/*
 * Replaces the global operator new and delete so that heap allocations can be counted. The new
 * forms go through one of two allocators, which call count() before asking the C library for
 * memory; the delete forms end in free, which takes blocks from both. count() raises a
 * process-wide total, then a per-thread tally if an AllocationCounter is alive on that thread, and
 * last runs the installed hook.
 */
#include "tests/support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialized, so allocations made by static constructors elsewhere find these ready.
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<testing_support::AllocationHook> g_hook{nullptr};
thread_local bool t_counting = false;
thread_local bool t_in_hook = false;
thread_local std::size_t t_allocations = 0;

// Runs before the memory is obtained, so a request that ends in bad_alloc is counted too.
void count() {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (t_counting) ++t_allocations;
  // A hook that allocates comes back here; the per-thread flag stops it from calling itself
  // without end.
  if (const auto hook = g_hook.load(std::memory_order_relaxed); hook && !t_in_hook) {
    t_in_hook = true;
    hook();
    t_in_hook = false;
  }
}

void* allocate(std::size_t size) {
  count();
  // malloc(0) may return null, which would look like a failure, so an empty request takes one
  // byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  count();
  const std::size_t a = static_cast<std::size_t>(align);
  // Rounds up to a multiple of the alignment, as aligned_alloc may require: 100 bytes at 64 become
  // 128. Zero stays zero, and the next line then asks for one full alignment unit.
  const std::size_t rounded = (size + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return allocate_aligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return allocate_aligned(size, a);
}
// Every form must be replaced, or a nothrow allocation from the library would
// be freed here by a different allocator.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The exception must become null here, since leaving a noexcept function would end the process.
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(size, a);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return allocate_aligned(size, a);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace testing_support {

std::uint64_t allocations_total() {
  return g_allocations.load(std::memory_order_relaxed);
}

void set_allocation_hook(AllocationHook hook) {
  g_hook.store(hook, std::memory_order_relaxed);
}

// The tally is never reset; each counter remembers where it started.
AllocationCounter::AllocationCounter() : start_(t_allocations), was_counting_(t_counting) {
  t_counting = true;
}

AllocationCounter::~AllocationCounter() {
  // Restores the earlier state instead of clearing it, so an inner counter's end does not stop an
  // outer one.
  t_counting = was_counting_;
}

// Call it on the thread that made the counter, as the tally read is the calling thread's.
std::size_t AllocationCounter::count() const {
  return t_allocations - start_;
}

}  // namespace testing_support
