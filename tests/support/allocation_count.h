#pragma once
// The heap allocation counter. It counts only in a program whose global operator new is
// replaced by support/counting_allocator.h (included in exactly one file of that program);
// CountingAllocatorInstalled() tells whether it is.

#include <atomic>
#include <new>

namespace lw::test {

inline std::atomic<bool> g_countAllocations{false};
inline std::atomic<long> g_allocations{0};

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
};

// True when this program's operator new counts: a direct call (which the compiler may not
// leave out) is seen by a counter.
inline bool CountingAllocatorInstalled() {
  long seen = 0;
  {
    const AllocationCount count;
    void* volatile p = ::operator new(16);
    ::operator delete(p);
    seen = count.count();
  }
  return seen > 0;
}

}  // namespace lw::test
