#include "link/link_supervision.h"

namespace pondrel {

LinkSupervision::LinkSupervision(TimerControl& timeoutTimer, TimerControl& resTimer, bool noTimeout,
                                 LinkSupervisionHost& host)
    : TimeoutTimer(timeoutTimer), ResTimer(resTimer), NoTimeout(noTimeout), Host(host) {}

// Off first: switching on a running timer would not restart its count.
void LinkSupervision::RestartTimeout() {
    TimeoutTimer.SetEnabled(false);
    if (NoTimeout) {
        return;
    }
    TimeoutTimer.SetInterval(TimeoutInterval);
    TimeoutTimer.SetEnabled(true);
}

// Neither setting changes a keep-alive that runs already, so its rhythm stays that of the
// link's first setup record.
void LinkSupervision::StartKeepAlive() {
    if (NoTimeout) {
        return;
    }
    ResTimer.SetInterval(KeepAliveInterval);
    ResTimer.SetEnabled(true);
}

void LinkSupervision::Stop() {
    TimeoutTimer.SetEnabled(false);
    ResTimer.SetEnabled(false);
}

void LinkSupervision::TimeoutTimerTimer() {
    TimeoutTimer.SetEnabled(false);
    Host.ConnectBtnClick();
}

// The keep-alive does not look at the link: only the disconnect handling stops it.
void LinkSupervision::ResTimerTimer() {
    Host.SendAlive();
}

} // namespace pondrel
