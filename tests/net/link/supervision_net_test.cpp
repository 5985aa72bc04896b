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

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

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

} // namespace
} // namespace pondrel::linktest
