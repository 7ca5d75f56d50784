// How a fuzz target reports a wrong result: the abort makes libFuzzer keep
// the input, and the text says which property failed.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}
