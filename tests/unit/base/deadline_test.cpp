#include "base/deadline.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace pondrel {
namespace {

using namespace std::chrono_literals;

struct LeftCase {
    const char* name;
    std::chrono::steady_clock::duration left; // from now to the deadline
    int expected;
};

// Rounded up: a wait of the answer never ends before the deadline.
const LeftCase Lefts[] = {
    {"WholeMilliseconds", 250ms, 250},
    {"PartOfAMillisecondIsAWholeOne", 1ns, 1},
    {"JustOverAWholeMillisecond", 2ms + 1us, 3},
    {"AtTheDeadline", 0ns, 0},
    {"PastTheDeadline", -5ms, 0},
    {"FarPastTheDeadline", -std::chrono::hours(24 * 365), 0},
    {"BeyondWhatAnIntHolds", std::chrono::hours(24 * 365 * 100), std::numeric_limits<int>::max()},
};

class MillisecondsUntilTest : public ::testing::TestWithParam<LeftCase> {};

TEST_P(MillisecondsUntilTest, RoundsUpAndStaysInsideAnInt) {
    const LeftCase& row = GetParam();
    const SteadyTime now = SteadyTime{} + std::chrono::hours(24 * 365 * 10);
    EXPECT_EQ(MillisecondsUntil(now + row.left, now), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, MillisecondsUntilTest, ::testing::ValuesIn(Lefts),
                         pondrel::testing::CaseName{});

// Against the real clock: a poll-like loop that sleeps the answer until it is 0 ends at the
// deadline, never before it.
TEST(MillisecondsUntil, LoopOnTheSteadyClockEndsNoEarlierThanTheDeadline) {
    const SteadyTime deadline = std::chrono::steady_clock::now() + 20ms;
    for (int left = MillisecondsUntil(deadline); left > 0; left = MillisecondsUntil(deadline)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

} // namespace
} // namespace pondrel
