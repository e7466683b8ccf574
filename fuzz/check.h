#pragma once

// Property checks for the fuzz targets: a property that does not hold stops
// the run like a crash, so that libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__,      \
                   #condition);                                                             \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)
