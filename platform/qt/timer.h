#pragma once

// A timer as the program's handlers expect it: an interval in milliseconds and an on/off switch;
// while it is on and the interval is above 0, OnTimer runs after each full interval. Setting the
// switch or the interval to the value that it already has changes nothing, so switching on a
// running timer does not restart its period; switching it off and on again, or giving it another
// interval, starts a full period. Precise timing: the instrument watches the keep-alive rhythm.

#include "link/timer_control.h"

#include <functional>

#include <QTimer>

namespace pondrel {

class Timer final : public TimerControl {
public:
    Timer(int interval, bool enabled);

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override;
    int Interval() const override { return interval_; }
    void SetInterval(int milliseconds) override;

    // Runs on the event loop's thread; an exception that leaves it is shown (RunHandler).
    std::function<void()> OnTimer;

private:
    void Update();

    QTimer timer_;
    int interval_;
    bool enabled_;
};

} // namespace pondrel
