#pragma once

#include <cstddef>

namespace render_test {

// Counts operator new calls made on this thread while alive. The counting
// operator new lives in allocation_counter.cpp and serves the whole test binary.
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

}  // namespace render_test
