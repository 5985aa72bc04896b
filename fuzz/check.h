#pragma once

// The fuzz targets' own assertion: it holds in every build (NDEBUG or not), and says which line
// failed before it stops, so that libFuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>

namespace pondrel::fuzz {

inline void Check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

} // namespace pondrel::fuzz
