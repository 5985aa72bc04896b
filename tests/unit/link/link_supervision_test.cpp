#include "link/link_supervision.h"
#include "render/renderer.h"
#include "tests/support/case_name.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace pondrel {
namespace {

class FakeTimer;

// A clock that moves only when told. Its timers tick as the platform's do: after each full
// interval while on, each period counted from the last tick's due time (no drift), and a setting
// to the value that the timer already has changes nothing.
class FakeClock {
public:
    int Now() const { return now_; }
    // Moves to the time `to`, firing every tick that falls due on the way in the order of the
    // due times; ticks due at the same time fire in the order in which they were scheduled.
    void AdvanceTo(int to);

private:
    friend class FakeTimer;
    int now_ = 0;
    unsigned sequence_ = 0;
    std::vector<FakeTimer*> timers_;
};

class FakeTimer final : public TimerControl {
public:
    explicit FakeTimer(FakeClock& clock) : clock_(clock) { clock_.timers_.push_back(this); }
    ~FakeTimer() override { std::erase(clock_.timers_, this); }
    FakeTimer(const FakeTimer&) = delete;
    FakeTimer& operator=(const FakeTimer&) = delete;

    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override {
        if (enabled != enabled_) {
            enabled_ = enabled;
            Schedule();
        }
    }
    int Interval() const override { return interval_; }
    void SetInterval(int milliseconds) override {
        if (milliseconds != interval_) {
            interval_ = milliseconds;
            Schedule();
        }
    }

    std::function<void()> OnTimer;

private:
    friend class FakeClock;
    // A real change starts a full period from now.
    void Schedule() {
        scheduled_ = enabled_ && interval_ > 0;
        due_ = clock_.now_ + interval_;
        order_ = ++clock_.sequence_;
    }

    FakeClock& clock_;
    bool enabled_ = false;
    int interval_ = 0;
    bool scheduled_ = false;
    int due_ = 0;
    unsigned order_ = 0;
};

void FakeClock::AdvanceTo(int to) {
    for (;;) {
        FakeTimer* next = nullptr;
        for (FakeTimer* timer : timers_) {
            if (timer->scheduled_ && timer->due_ <= to &&
                (next == nullptr || timer->due_ < next->due_ ||
                 (timer->due_ == next->due_ && timer->order_ < next->order_))) {
                next = timer;
            }
        }
        if (next == nullptr) {
            break;
        }
        now_ = next->due_;
        next->due_ += next->interval_; // the next period, unless the handler changes the timer
        next->order_ = ++sequence_;
        if (next->OnTimer) {
            next->OnTimer();
        }
    }
    now_ = std::max(now_, to);
}

using Bytes = std::vector<std::uint8_t>;

// One CmdRec in wire order.
Bytes Record(std::uint16_t cmd, std::uint16_t a, std::uint16_t b, std::uint32_t c) {
    return {static_cast<std::uint8_t>(cmd >> 8),
            static_cast<std::uint8_t>(cmd & 0xFF),
            static_cast<std::uint8_t>(a >> 8),
            static_cast<std::uint8_t>(a & 0xFF),
            static_cast<std::uint8_t>(b >> 8),
            static_cast<std::uint8_t>(b & 0xFF),
            0,
            0,
            static_cast<std::uint8_t>(c >> 24),
            static_cast<std::uint8_t>((c >> 16) & 0xFF),
            static_cast<std::uint8_t>((c >> 8) & 0xFF),
            static_cast<std::uint8_t>(c & 0xFF)};
}

// What an instrument sends, or the user does, at one moment of a scenario.
enum class Event { SetupPacket, DrawingPacket, EmptyPacket, KeepAlivePacket, ConnectButton };

Bytes PayloadOf(Event event) {
    switch (event) {
    case Event::SetupPacket:
        return Record(cmdInit, 320, 240, 5);
    case Event::DrawingPacket:
        return Record(cmdPixel, 10, 20, 3);
    case Event::KeepAlivePacket:
        return Record(cmdAlive, 0, 0, 0);
    default:
        return {};
    }
}

RenderSwitches WithNoTimeout(bool noTimeout) {
    RenderSwitches switches;
    switches.NoTimeout = noTimeout;
    return switches;
}

// The main window as far as the supervision sees it: packets go through the real interpreter,
// whose calls reach the supervision as the window forwards them; closing the link runs the
// disconnect handling's stop of both timers. What the supervision does is written down with the
// clock's time: "alive 2000" for a keep-alive sent, "close 10000" for the link closed.
class Window final : public RenderHost, public LinkSupervisionHost {
public:
    explicit Window(bool noTimeout)
        : switches_(WithNoTimeout(noTimeout)), renderer_(switches_, *this),
          supervision_(timeoutTimer_, resTimer_, noTimeout, *this) {
        timeoutTimer_.OnTimer = [this] { supervision_.TimeoutTimerTimer(); };
        resTimer_.OnTimer = [this] { supervision_.ResTimerTimer(); };
    }

    void At(int time, Event event) {
        clock_.AdvanceTo(time);
        if (event == Event::ConnectButton) {
            ConnectBtnClick();
            return;
        }
        const Bytes payload = PayloadOf(event);
        PacketItem item;
        std::memcpy(item.bytes.data(), "LCDS", 4);
        const auto length = static_cast<std::uint16_t>(payload.size());
        std::memcpy(item.bytes.data() + offsetof(PacketHeader, length), &length, 2);
        std::copy(payload.begin(), payload.end(), item.payload().begin());
        renderer_.ProcPacket(item);
    }
    void WaitUntil(int time) { clock_.AdvanceTo(time); }
    const std::vector<std::string>& Log() const { return log_; }

    // LinkSupervisionHost. The link is up whenever the button is pressed here.
    void ConnectBtnClick() override {
        Note("close");
        supervision_.Stop();
    }
    void SendAlive() override { Note("alive"); }

    // RenderHost.
    void SendToInstrument(const OutgoingMessage&) override {}
    void RestartTimeout() override { supervision_.RestartTimeout(); }
    void StartKeepAlive() override { supervision_.StartKeepAlive(); }
    void FitClientToScreen(int, int) override {}
    void ShowBackBuffer(const Surface&) override {}

private:
    void Note(const char* what) {
        log_.push_back(std::string(what) + " " + std::to_string(clock_.Now()));
    }

    FakeClock clock_;
    FakeTimer timeoutTimer_{clock_};
    FakeTimer resTimer_{clock_};
    RenderSwitches switches_;
    Renderer renderer_;
    LinkSupervision supervision_;
    std::vector<std::string> log_;
};

struct Step {
    int at; // milliseconds after the link came up
    Event event;
};

struct Scenario {
    const char* name;
    bool noTimeout;
    std::vector<Step> steps;
    int until;
    std::vector<std::string> seen;
};

// Test names and failures show the row's name.
void PrintTo(const Scenario& row, std::ostream* os) {
    *os << row.name;
}

const Scenario Scenarios[] = {
    {"NoPacketAfterTheConnectionIsNeverTimedOut", false, {}, 600000, {}},
    {"PacketsEvery9sKeepTheLinkUntil10sPassWithoutOne",
     false,
     {{0, Event::DrawingPacket},
      {9000, Event::DrawingPacket},
      {18000, Event::DrawingPacket},
      {27000, Event::DrawingPacket}},
     100000,
     {"close 37000"}},
    {"PacketWithAnEmptyPayloadRestartsTheTimeout",
     false,
     {{0, Event::DrawingPacket}, {9999, Event::EmptyPacket}},
     100000,
     {"close 19999"}},
    {"PacketWithOnlyAKeepAliveRestartsTheTimeout",
     false,
     {{0, Event::DrawingPacket}, {9000, Event::KeepAlivePacket}},
     100000,
     {"close 19000"}},
    // The keep-alive follows the first setup record; it stops with the link that the time-out
    // closes 10 s after the last packet.
    {"SecondSetupRecordLeavesTheKeepAliveRhythm",
     false,
     {{0, Event::SetupPacket}, {1000, Event::SetupPacket}},
     100000,
     {"alive 2000", "alive 4000", "alive 6000", "alive 8000", "alive 10000", "close 11000"}},
    {"NoTimeoutTurnsBothOff",
     true,
     {{0, Event::SetupPacket}, {1000, Event::SetupPacket}, {2500, Event::DrawingPacket}},
     600000,
     {}},
    {"NewLinkCountsItsKeepAliveFromItsOwnFirstSetupRecord",
     false,
     {{0, Event::SetupPacket},
      {3000, Event::ConnectButton}, // the user closes the link
      {3500, Event::SetupPacket},   // the first packet of the next link
      {4500, Event::SetupPacket}},
     8000,
     {"alive 2000", "close 3000", "alive 5500", "alive 7500"}},
    {"TimedOutLinkLeavesNothingRunningForTheNext",
     false,
     {{0, Event::DrawingPacket}, {10500, Event::SetupPacket}},
     13000,
     {"close 10000", "alive 12500"}},
};

class LinkSupervisionScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(LinkSupervisionScenario, KeepAlivesAndTimeOutsComeWhenTheyShould) {
    Window window(GetParam().noTimeout);
    for (const Step& step : GetParam().steps) {
        window.At(step.at, step.event);
    }
    window.WaitUntil(GetParam().until);
    EXPECT_EQ(window.Log(), GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(Rows, LinkSupervisionScenario, ::testing::ValuesIn(Scenarios),
                         pondrel::testing::CaseName{});

// Its tick stops the time-out before it presses the button, so however the press ends, the
// time-out ticks once per start: a second tick would press the button of a closed link, which
// opens the selection dialog.
TEST(LinkSupervision, TimeOutTicksOncePerStart) {
    class Presses final : public LinkSupervisionHost {
    public:
        void ConnectBtnClick() override { ++count; }
        void SendAlive() override {}
        int count = 0;
    } host;
    FakeClock clock;
    FakeTimer timeoutTimer(clock);
    FakeTimer resTimer(clock);
    LinkSupervision supervision(timeoutTimer, resTimer, false, host);
    timeoutTimer.OnTimer = [&] { supervision.TimeoutTimerTimer(); };

    supervision.RestartTimeout();
    clock.AdvanceTo(60000);
    EXPECT_EQ(host.count, 1);
    EXPECT_FALSE(timeoutTimer.Enabled());
}

} // namespace
} // namespace pondrel
