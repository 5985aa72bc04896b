#pragma once

// The receive time-out and the keep-alive of the link, on the window's two timers.
//
// - The time-out closes a link on which no packet has been interpreted for 10 s. Every
//   interpreted packet restarts it, whatever it holds; it does not start when the link comes
//   up, so an instrument that sends nothing after the connection is never timed out. Its expiry
//   closes the link as a press of the connect button does, without a message.
// - The keep-alive sends one message every 2 s from the link's first setup record on. Later
//   setup records find it running and leave its rhythm alone.
// - With "notimeout" neither timer ever runs.
// - Stop, the disconnect handling's step, stops both; the next link starts them afresh.
//
// The window owns the timers and ticks them; each tick goes to the handler of its timer here.

#include "link/timer_control.h"

namespace pondrel {

// What the supervision needs of the window.
class LinkSupervisionHost {
public:
    virtual ~LinkSupervisionHost() = default;
    // The connect button's handler: with the client active it closes the link, and the
    // disconnect handling (which calls Stop) runs inside.
    virtual void ConnectBtnClick() = 0;
    // Builds and sends one keep-alive message.
    virtual void SendAlive() = 0;
};

class LinkSupervision {
public:
    static constexpr int TimeoutInterval = 10000;
    static constexpr int KeepAliveInterval = 2000;

    // The timers and the host must outlive the supervision. noTimeout is the switch, fixed for
    // the whole run.
    LinkSupervision(TimerControl& timeoutTimer, TimerControl& resTimer, bool noTimeout,
                    LinkSupervisionHost& host);

    // Once for every interpreted packet, before its first record: a full 10 s count from now.
    void RestartTimeout();
    // At every setup record: interval 2000 ms, switched on; a keep-alive that runs already goes
    // on undisturbed.
    void StartKeepAlive();
    // The link went down: the time-out stopped, then the keep-alive.
    void Stop();

    // The ticks of the two timers.
    void TimeoutTimerTimer();
    void ResTimerTimer();

private:
    TimerControl& TimeoutTimer;
    TimerControl& ResTimer;
    bool NoTimeout;
    LinkSupervisionHost& Host;
};

} // namespace pondrel
