#pragma once
// The counter behind support/counting_allocator.h, for test files other than the one that
// includes that header (which replaces the global operator new, once per program). Counts are
// only meaningful in a program that has the counting allocator linked in; `counting()` says
// whether it is.

#include <atomic>

namespace lw::test {

inline std::atomic<bool> g_countAllocations{false};
inline std::atomic<long> g_allocations{0};
// Set at static initialisation by the one file that includes counting_allocator.h.
inline std::atomic<bool> g_countingAllocatorLinked{false};

// Counts the allocations made while it lives.
class AllocationCount {
 public:
  AllocationCount() {
    g_allocations = 0;
    g_countAllocations = true;
  }
  ~AllocationCount() { g_countAllocations = false; }
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;
  long count() const { return g_allocations.load(); }
  static bool counting() { return g_countingAllocatorLinked.load(); }
};

}  // namespace lw::test
