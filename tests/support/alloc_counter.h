#pragma once

#include <cstddef>
#include <cstdint>

// Counting operator new, shared by the tests and benchmarks that measure heap
// allocations. Linking korvan_alloc_counter replaces operator new and delete
// (every form) for the whole binary, so only those binaries link it. C
// libraries that call malloc themselves are not seen.
namespace testing_support {

// Every operator new of the process so far, on any thread.
std::uint64_t allocations_total();

// Called on the allocating thread at each allocation, or nothing when null.
// It may allocate itself (that call is counted but not hooked again).
using AllocationHook = void (*)();
void set_allocation_hook(AllocationHook hook);

// Counts the operator new calls made on this thread while alive.
class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;
  std::size_t count() const;

 private:
  std::size_t start_;
  bool was_counting_;
};

}  // namespace testing_support
