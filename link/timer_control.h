#pragma once

// What the link's supervision needs of a timer: an interval in milliseconds and an on/off switch.
// While the timer is on and its interval is above 0, it ticks after each full interval. Setting
// the switch or the interval to the value that it already has changes nothing, so switching on a
// running timer does not restart its period; switching it off and on again, or giving it another
// interval, starts a full period. The platform's Timer is one; tests use a timer on a fake clock.

namespace pondrel {

class TimerControl {
public:
    virtual ~TimerControl() = default;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual int Interval() const = 0;
    virtual void SetInterval(int milliseconds) = 0;
};

} // namespace pondrel
