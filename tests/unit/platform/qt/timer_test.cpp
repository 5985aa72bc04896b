#include "platform/qt/timer.h"
#include "tests/support/qt/wait_for.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace pondrel {
namespace {

using testing::WaitFor;

// A running timer that is switched on again, or given the interval it has, every few
// milliseconds must still tick: neither may restart its period. A timer that restarted would
// never reach its first tick while it is poked more often than its interval.
TEST(Timer, SwitchingOnOrSettingTheSameIntervalKeepsThePeriodRunning) {
    Timer timer(200, true);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };

    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        timer.SetEnabled(true);
        timer.SetInterval(200);
    });
    poke.start(20);

    EXPECT_TRUE(WaitFor([&] { return ticks > 0; }));
}

TEST(Timer, TicksOnlyWhileOnWithAnInterval) {
    Timer timer(10, false);
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        timer.SetEnabled(false); // the time-out's way: one tick per start
    };
    EXPECT_FALSE(timer.Enabled());

    timer.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return ticks == 1; }));
    EXPECT_FALSE(timer.Enabled());

    timer.SetInterval(0);
    timer.SetEnabled(true); // on, but without an interval it does not run
    timer.SetInterval(10);  // now it does
    EXPECT_TRUE(WaitFor([&] { return ticks == 2; }));
}

} // namespace
} // namespace pondrel
