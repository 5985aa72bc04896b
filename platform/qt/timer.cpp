/*
 * Drives a QTimer from a stored interval and on/off switch: the constructor connects the timeout
 * to OnTimer through RunHandler, and each setter calls Update only when its value really changes.
 */
#include "platform/qt/timer.h"

#include "platform/qt/run_handler.h"

namespace pondrel {

Timer::Timer(int interval, bool enabled) : interval_(interval), enabled_(enabled) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // OnTimer is looked up at each timeout, so it can be set or cleared after construction; an
        // empty one makes the tick do nothing.
        RunHandler([this] {
            if (OnTimer) {
                OnTimer();
            }
        });
    });
    Update();
}

void Timer::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    Update();
}

void Timer::SetInterval(int milliseconds) {
    if (milliseconds == interval_) {
        return;
    }
    interval_ = milliseconds;
    Update();
}

// QTimer::start restarts a running timer, so it is only called on a real change.
void Timer::Update() {
    if (enabled_ && interval_ > 0) {
        timer_.start(interval_);
    } else {
        timer_.stop();
    }
}

} // namespace pondrel
