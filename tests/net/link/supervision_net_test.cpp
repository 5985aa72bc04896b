// The keep-alive and the receive time-out against instrument 1 of the bed
// (tests/net/link/CMakeLists.txt), which plays tests/golden/mono.stream once at 17 bytes a
// second: a packet with its first setup record at once, a drawing packet, and 52 bytes after the
// first, about 3.06 s later, a packet with its second setup record; then it falls silent.
//
// Every time here is zqsim's, in milliseconds since the connection. The window sends its setup
// reply while it interprets the packet of a setup record, which is also when that record starts
// the keep-alive and the packet restarts the receive time-out: the replies mark those moments
// as the instrument sees them, on the same path as the keep-alives and the close that follow.

#include "tests/net/link/link_rig.h"
#include "ui_main_form.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include <QTest>

namespace pondrel::linktest {
namespace {

// The tolerance of each measured interval. The window's timers are precise to the millisecond
// (Qt::PreciseTimer) and keep their rhythm; what is left is how late the window's event loop and
// zqsim's get to run on a machine that may be busy. A rhythm restarted by the second setup
// record would be about 1000 ms off, and a coarse timer (5 %) up to 500 ms off the time-out.
constexpr long long ToleranceMs = 150;
constexpr long long KeepAliveMs = 2000;
constexpr long long TimeoutMs = 10000;

void Measured(const std::string& what, long long ms) {
    std::printf("figure: %s: %+lld ms\n", what.c_str(), ms);
    std::fflush(stdout);
    ::testing::Test::RecordProperty(what, std::to_string(ms));
}

class Supervision : public LinkWindowTest {};

TEST_F(Supervision, KeepAliveKeepsTheFirstSetupsRhythmAndSilenceDropsTheLinkAfter10s) {
    const Target target = Instrument(1);
    ASSERT_NO_FATAL_FAILURE(ConnectTo(target));
    // Some 13 s: the stream's 3 s, then the time-out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ClientEnded(LastConnection(target)) != nullptr; },
                                TimeoutMs + 3 * PatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->ClientSocket.Active(); }, PatienceMs));

    const std::vector<TcpEvent> connection = LastConnection(target);
    const std::vector<TcpEvent> replies = Events(connection, "received setup-reply");
    ASSERT_EQ(replies.size(), 2u);
    for (const TcpEvent& reply : replies) {
        EXPECT_EQ(reply.event, "received setup-reply 0x1000 a 0 b 0 c 0");
    }
    const long long first = replies[0].ms;
    const long long second = replies[1].ms;
    const long long end = ClientEnded(connection)->ms;
    // The second setup record lies well between two beats of the first one's rhythm, or a
    // rhythm restarted by it would not show.
    Measured("second setup record after the first", second - first);
    const long long phase = (second - first) % KeepAliveMs;
    ASSERT_GT(phase, 2 * ToleranceMs)
        << "second setup record " << second - first << " ms after the first";
    ASSERT_LT(phase, KeepAliveMs - 2 * ToleranceMs)
        << "second setup record " << second - first << " ms after the first";

    // 2, 4, 6, ... s after the first setup record, until the link ends; the phase of the end is
    // that of the second record, so the count is clear.
    const std::vector<TcpEvent> alives = Events(connection, "received keep-alive");
    EXPECT_EQ(static_cast<long long>(alives.size()), (end - first) / KeepAliveMs);
    for (std::size_t k = 0; k < alives.size(); ++k) {
        const long long due = first + KeepAliveMs * static_cast<long long>(k + 1);
        const long long deviation = alives[k].ms - due;
        Measured("keep-alive " + std::to_string(k + 1), deviation);
        EXPECT_LE(std::llabs(deviation), ToleranceMs) << "keep-alive " << k + 1;
        EXPECT_EQ(alives[k].event, "received keep-alive 0x1007 a 0 b 0 c 0");
    }
    // 10 s after the last packet, not the first.
    const long long deviation = end - second - TimeoutMs;
    Measured("time-out", deviation);
    EXPECT_LE(std::llabs(deviation), ToleranceMs);

    // No message: the not-connected look, the picture black.
    EXPECT_TRUE(Boxes().empty());
    ExpectLook(*form, NotConnected, NotConnectedText);
    ExpectBlack(*form);
}

class WithoutTimeout : public LinkWindowTest {
protected:
    Parameters Arguments() const override { return {"/notimeout"}; }
};

TEST_F(WithoutTimeout, SilentLinkStaysAndNoKeepAliveIsSent) {
    const Target target = Instrument(1);
    ASSERT_NO_FATAL_FAILURE(ConnectTo(target));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Events(LastConnection(target), "received setup-reply").size() == 2; },
        PatienceMs));
    // Nothing comes after the second setup record: 12 s, past the 10 s of the time-out.
    QTest::qWait(12000);

    const std::vector<TcpEvent> connection = LastConnection(target);
    EXPECT_EQ(ClientEnded(connection), nullptr);
    EXPECT_TRUE(Events(connection, "received keep-alive").empty());
    for (const TcpEvent& reply : Events(connection, "received setup-reply")) {
        EXPECT_EQ(reply.event, "received setup-reply 0x1000 a 0 b 0 c 4294967295");
    }
    ExpectLook(*form, Connected, QStringLiteral("ZQ-62 No.258 に接続中"));
    EXPECT_FALSE(form->TimeoutTimer.Enabled());
    EXPECT_FALSE(form->ResTimer.Enabled());
    EXPECT_TRUE(Boxes().empty());
}

// --- An instrument that stops reading ---

#ifdef __SANITIZE_ADDRESS__
constexpr bool AddressSanitizerKeepsFreedMemory = true;
#else
constexpr bool AddressSanitizerKeepsFreedMemory = false;
#endif

// The resident memory of this process, in KiB.
long long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The bytes that the system holds unsent on this namespace's established connections to port
// 2000 (the tx_queue of /proc/net/tcp).
long long SystemSendQueue() {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    long long queued = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        if (!(fields >> slot >> local >> remote >> state >> queues)) {
            continue;
        }
        if (remote.size() > 5 && remote.substr(remote.size() - 5) == ":07D0" && state == "01") {
            queued += std::stoll(queues.substr(0, queues.find(':')), nullptr, 16);
        }
    }
    return queued;
}

// Instrument 1 plays tests/golden/colour16.stream again and again, at 2000 bytes a second (a
// packet well within every time-out), and never reads what the window sends. Touches go out
// as fast as the window sends them, and keep-alives every 2 s: once the system's buffers are
// full, what waits in the window stays within its bound, memory stays flat, and the link stays
// up and drawn. The touches are the picture's press handler, called directly: filling the
// buffers takes some hundred thousand of them, which real clicks would take minutes to make.
class UnreadLink : public LinkWindowTest {};

TEST_F(UnreadLink, MessagesBeyondWhatTheSystemHoldsAreDroppedAndTheLinkStays) {
    const Target target = Instrument(1);
    ASSERT_NO_FATAL_FAILURE(ConnectTo(target));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ResTimer.Enabled(); }, PatienceMs));
    int ticks = 0;
    auto keepAlive = form->ResTimer.OnTimer;
    form->ResTimer.OnTimer = [&, keepAlive] {
        ++ticks;
        keepAlive();
    };
    int mostWaiting = 0;
    auto touches = [&](int count) {
        for (int i = 0; i < count; ++i) {
            form->ImgMouseDown(Qt::LeftButton, {}, i % 320, i % 240);
            mostWaiting = std::max(mostWaiting, form->ClientSocket.SendBacklog());
            if (i % 256 == 0) {
                QCoreApplication::processEvents();
            }
        }
    };

    // Until the system takes no more and the window holds messages back, then as much again.
    const long long startKiB = ResidentKiB();
    int filling = 0;
    while (form->ClientSocket.SendBacklog() == 0 && filling < 2'000'000) {
        touches(1000);
        filling += 1000;
    }
    ASSERT_GT(form->ClientSocket.SendBacklog(), 0) << "the system took every touch";
    touches(filling);
    const long long fullKiB = ResidentKiB();
    const long long systemQueue = SystemSendQueue();

    // Then 25 batches of 20000 touches (10 MB of messages), 200 ms apart: some 5 s, two
    // keep-alive periods and more.
    mostWaiting = 0;
    for (int batch = 0; batch < 25; ++batch) {
        touches(20000);
        QTest::qWait(200);
    }
    const long long endKiB = ResidentKiB();
    std::printf("figure: %d touches before the window held any back; the system held %lld "
                "bytes unsent\n",
                filling, systemQueue);
    std::printf("figure: resident %lld KiB at the start, %lld KiB with the buffers full, %lld "
                "KiB after 500000 touches more; at most %d bytes waited in the window; %d "
                "keep-alive ticks\n",
                startKiB, fullKiB, endKiB, mostWaiting, ticks);

    EXPECT_LE(mostWaiting, ClientSocket::SendBacklogLimit);
    // 500000 touches that waited would have taken 10 MB; allocator noise and the drawing stay far
    // below 2 MB. Each message is built in a block of its own, and AddressSanitizer keeps freed
    // blocks in its quarantine (up to 256 MB) instead of reusing them: there, resident memory
    // tells nothing of what the window holds, and the backlog above is the measure.
    if (!AddressSanitizerKeepsFreedMemory) {
        EXPECT_LT(endKiB - fullKiB, 2048);
    }
    EXPECT_GE(ticks, 2);
    // The link is up and still drawn: no message, the connected look, and no end on either side.
    EXPECT_TRUE(Boxes().empty());
    ExpectLook(*form, Connected, QStringLiteral("ZQ-62 No.258 に接続中"));
    EXPECT_TRUE(form->TimeoutTimer.Enabled());
    EXPECT_EQ(ClientEnded(LastConnection(target)), nullptr);
    EXPECT_TRUE(Events(LastConnection(target), "send failed").empty());
}

} // namespace
} // namespace pondrel::linktest
