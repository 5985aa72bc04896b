#pragma once

// The one answer to "how many milliseconds may this wait take", for every bounded wait of the
// program (poll, a receive with a time-out).
//
// The time left is rounded up to the next whole millisecond. A wait cut to whole milliseconds
// that rounded down would wake before the deadline whenever less than a millisecond is left, and
// a loop that waits until the deadline would then spin on waits of 0 ms; rounding up never wakes
// early, and overshoots by less than a millisecond. So a loop that waits while the answer is
// above 0 ends at the deadline or within a millisecond after it, never before.

#include <chrono>

namespace pondrel {

using SteadyTime = std::chrono::steady_clock::time_point;

// The milliseconds from `now` to `deadline`, rounded up; 0 once the deadline has come, and at most
// the largest int, which is what poll and Qt take.
int MillisecondsUntil(SteadyTime deadline, SteadyTime now);

// The same from the steady clock's present.
int MillisecondsUntil(SteadyTime deadline);

} // namespace pondrel
