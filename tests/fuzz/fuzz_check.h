#pragma once
// An invariant of a fuzz harness. A violation names the condition and its line, then traps, so
// libFuzzer reports a crash and keeps the input that broke it.

#include <cstdio>

#define LW_FUZZ_CHECK(condition)                                                               \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      __builtin_trap();                                                                        \
    }                                                                                          \
  } while (0)
