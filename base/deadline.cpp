/*
 * Gives the whole milliseconds left before a steady-clock deadline, rounded up.
 */
#include "base/deadline.h"

#include <algorithm>
#include <limits>

namespace pondrel {

int MillisecondsUntil(SteadyTime deadline, SteadyTime now) {
    if (deadline <= now) {
        return 0;
    }
    // With 0.3 ms left, ceil gives 1; the clamp keeps huge gaps within int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::min<decltype(left)>(left, std::numeric_limits<int>::max()));
}

int MillisecondsUntil(SteadyTime deadline) {
    return MillisecondsUntil(deadline, std::chrono::steady_clock::now());
}

} // namespace pondrel
