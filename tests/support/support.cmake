# Helpers shared by the tests and the benchmarks, included by both
# (the bench preset builds without the tests).
if(NOT TARGET korvan_alloc_counter)
  # Counting operator new: replaces it for the whole binary that links it,
  # so link it only where allocations are measured.
  add_library(korvan_alloc_counter OBJECT ${CMAKE_CURRENT_LIST_DIR}/alloc_counter.cpp)
  target_include_directories(korvan_alloc_counter PUBLIC ${CMAKE_SOURCE_DIR})
endif()
