#pragma once
// Replaces every form of the global operator new and delete of the program that includes this
// header, so a test or benchmark can count heap allocations. Include it in exactly one file of
// a program; other files of the same program count through support/allocation_count.h. All
// forms go through malloc / aligned_alloc and free, so nothing is ever released by a different
// family than the one that allocated it (the sanitizers check that).

#include "allocation_count.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace lw::test {

namespace counting_detail {
inline void* Allocate(std::size_t size, std::size_t align, bool nothrow) {
  if (g_countAllocations.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = nullptr;
  if (align <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else {
    p = std::aligned_alloc(align, (size + align - 1) / align * align);
  }
  if (!p && !nothrow) throw std::bad_alloc();
  return p;
}
}  // namespace counting_detail

}  // namespace lw::test

// Out of line, so the compiler never pairs an inlined malloc with an inlined free and takes
// them for a mismatched new and delete.
#define LW_COUNTING_NEW(signature, align, nothrow)                              \
  [[gnu::noinline]] void* signature {                                         \
    return lw::test::counting_detail::Allocate(size, align, nothrow);         \
  }
LW_COUNTING_NEW(operator new(std::size_t size), 0, false)
LW_COUNTING_NEW(operator new[](std::size_t size), 0, false)
LW_COUNTING_NEW(operator new(std::size_t size, const std::nothrow_t&) noexcept, 0, true)
LW_COUNTING_NEW(operator new[](std::size_t size, const std::nothrow_t&) noexcept, 0, true)
LW_COUNTING_NEW(operator new(std::size_t size, std::align_val_t al), static_cast<std::size_t>(al), false)
LW_COUNTING_NEW(operator new[](std::size_t size, std::align_val_t al), static_cast<std::size_t>(al), false)
LW_COUNTING_NEW(operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept,
                static_cast<std::size_t>(al), true)
LW_COUNTING_NEW(operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept,
                static_cast<std::size_t>(al), true)
#undef LW_COUNTING_NEW

[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
