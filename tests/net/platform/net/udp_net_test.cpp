// The UDP client and zqsim across the test bed: broadcasts that reach every instrument, the
// interface by which a bound broadcast leaves, and each of zqsim's ways of answering.
#include "platform/net/socket_udp_client.h"
#include "tests/support/case_name.h"
#include "tests/support/net/net_helpers.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <linux/neighbour.h>
#include <memory>

namespace pondrel {
namespace {

using namespace nettest;

constexpr std::uint16_t InstrumentPort = 2002;

// The bed's own scene (tests/net/testbed): a ZQ-62, an older instrument that echoes, a ZQ-85
// and a host that answers nothing.
const std::vector<std::string> SceneArguments[] = {
    {"--version", "ZQ62,3.10", "--codepage", "932"},
    {"--echo", "--silent", "codepage"},
    {"--version", "ZQ85,1.05", "--codepage", "936"},
    {"--silent", "all"},
};

std::unique_ptr<testbed::Zqsim> StartZqsim(std::size_t instrument,
                                           const std::vector<std::string>& arguments) {
    return std::make_unique<testbed::Zqsim>(
        PONDREL_ZQSIM, testbed::This().instruments.at(instrument).space, arguments);
}

bool Heard(const testbed::Zqsim& zqsim, const std::string& from) {
    const auto lines = zqsim.Log();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("request version from " + from + ":", 0) == 0;
    });
}

// Flush with 50 ms receives, broadcast "version", collect with 200 ms receives: the scan's
// exchange, timed. Then whatever a machine busy with other tests delayed past the 200 ms is
// collected too, so that the replies do not depend on the machine's load.
std::vector<Reply> ScanLike(UdpClient& client, const SjisEncoding& sjis,
                            Clock::duration* took = nullptr) {
    const auto start = Clock::now();
    Collect(client, sjis, 50);
    client.Broadcast(QStringLiteral("version"), InstrumentPort, QString(), sjis);
    auto replies = Collect(client, sjis, 200);
    if (took != nullptr) {
        *took = Clock::now() - start;
    }
    for (Reply& late : Collect(client, sjis, 500)) {
        replies.push_back(std::move(late));
    }
    std::sort(replies.begin(), replies.end());
    return replies;
}

std::vector<Reply> SceneReplies() {
    const auto& instruments = testbed::This().instruments;
    return {{instruments[0].address, QStringLiteral("ZQ62,3.10")},
            {instruments[1].address, QStringLiteral("version")},
            {instruments[2].address, QStringLiteral("ZQ85,1.05")}};
}

TEST(BroadcastNetTest, ReachesEveryInstrumentAndTheRepliesNameTheirSenders) {
    std::vector<std::unique_ptr<testbed::Zqsim>> scene;
    for (std::size_t i = 0; i < 4; ++i) {
        scene.push_back(StartZqsim(i, SceneArguments[i]));
    }
    SjisEncoding sjis;
    SocketUdpClient client;
    client.SetBroadcastEnabled(true);
    Clock::duration took{};
    const auto replies = ScanLike(client, sjis, &took);
    EXPECT_EQ(replies, SceneReplies());
    Figure("scan-like exchange (flush, broadcast, 200 ms silence), as root", Milliseconds(took));
    for (const auto& zqsim : scene) {
        EXPECT_TRUE(Heard(*zqsim, LanAddress()));
    }

    // Each sender's hardware address, as the scan asks for it.
    LinuxNetworkServices services;
    for (const Reply& reply : replies) {
        SCOPED_TRACE(reply.sender);
        const auto answer = services.SendArp(Address(reply.sender));
        ASSERT_TRUE(answer.has_value());
        const auto& instruments = testbed::This().instruments;
        const auto instrument =
            std::find_if(instruments.begin(), instruments.end(),
                         [&](const testbed::Host& host) { return host.address == reply.sender; });
        ASSERT_NE(instrument, instruments.end());
        EXPECT_EQ(Bytes(*answer), instrument->macBytes);
    }
    for (const auto& zqsim : scene) {
        EXPECT_EQ(zqsim->Stop(), 0);
    }
}

TEST(BroadcastNetTest, LeavesByTheBoundAddresssInterface) {
    const testbed::Bed& bed = testbed::This();
    if (bed.extraInterfaces.empty()) {
        GTEST_SKIP() << "the bed has no extra address";
    }
    const auto zqsim = StartZqsim(0, {});
    const std::string& lan = bed.lanInterface;
    const std::string& other = bed.extraInterfaces.front();
    const std::string otherAddress = bed.pcAddresses.at(2).substr(0, bed.pcAddresses[2].find('/'));
    SjisEncoding sjis;
    SocketUdpClient client;
    client.SetBroadcastEnabled(true);

    client.SetBoundIP(QString::fromStdString(otherAddress));
    std::uint64_t lanBefore = testbed::TxPackets(lan);
    std::uint64_t otherBefore = testbed::TxPackets(other);
    EXPECT_TRUE(ScanLike(client, sjis).empty());
    // The broadcast, and at times a packet of the kernel's own (an ARP probe of the far end).
    EXPECT_GE(testbed::TxPackets(other), otherBefore + 1);
    EXPECT_EQ(testbed::TxPackets(lan), lanBefore);
    EXPECT_FALSE(Heard(*zqsim, otherAddress));

    client.SetActive(false);
    client.SetBoundIP(QString::fromStdString(LanAddress()));
    lanBefore = testbed::TxPackets(lan);
    otherBefore = testbed::TxPackets(other);
    const auto replies = ScanLike(client, sjis);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].sender, bed.instruments[0].address);
    EXPECT_GT(testbed::TxPackets(lan), lanBefore);
    EXPECT_EQ(testbed::TxPackets(other), otherBefore);
    EXPECT_TRUE(Heard(*zqsim, LanAddress()));
}

TEST(BroadcastNetTest, SendToABroadcastAddressOnlyWhileBroadcastsAreEnabled) {
    const auto zqsim = StartZqsim(0, {});
    const std::string& lan = testbed::This().lanInterface;
    SjisEncoding sjis;
    SocketUdpClient client;
    client.SetPort(InstrumentPort);
    for (const std::string& host : {std::string("255.255.255.255"), LanHost(255)}) {
        SCOPED_TRACE(host);
        client.SetHost(QString::fromStdString(host));
        client.SetBroadcastEnabled(false);
        const std::uint64_t before = testbed::TxPackets(lan);
        EXPECT_THROW(client.Send(QStringLiteral("version"), sjis), UdpError);
        EXPECT_EQ(testbed::TxPackets(lan), before);

        client.SetBroadcastEnabled(true);
        client.Send(QStringLiteral("version"), sjis);
        const auto replies = Collect(client, sjis, 200);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].text, QStringLiteral("ZQ85,1.05"));
    }

    // Broadcast sends whatever the setting, and leaves it as it was.
    client.SetBroadcastEnabled(false);
    client.Broadcast(QStringLiteral("version"), InstrumentPort, QString(), sjis);
    EXPECT_EQ(Collect(client, sjis, 200).size(), 1u);
    EXPECT_FALSE(client.BroadcastEnabled());
    EXPECT_THROW(client.Send(QStringLiteral("version"), sjis), UdpError);
}

struct ModeCase {
    const char* name;
    std::vector<std::string> arguments;
    QString request;
    std::vector<QString> replies;
};

class ZqsimModeNetTest : public ::testing::TestWithParam<ModeCase> {};

// Every reply as configured, to the requester, and a clean end on SIGTERM.
TEST_P(ZqsimModeNetTest, AnswersAsConfigured) {
    const ModeCase& row = GetParam();
    const auto zqsim = StartZqsim(0, row.arguments);
    SjisEncoding sjis;
    SocketUdpClient client;
    client.SetHost(QString::fromStdString(testbed::This().instruments[0].address));
    client.SetPort(InstrumentPort);
    client.Send(row.request, sjis);
    std::vector<QString> texts;
    for (const Reply& reply : Collect(client, sjis, 500)) {
        EXPECT_EQ(reply.sender, testbed::This().instruments[0].address);
        texts.push_back(reply.text);
    }
    EXPECT_EQ(texts, row.replies);
    EXPECT_EQ(zqsim->Stop(), 0);
}

const QString Default = QStringLiteral("ZQ85,1.05");

INSTANTIATE_TEST_SUITE_P(
    Rows, ZqsimModeNetTest,
    ::testing::Values(
        ModeCase{"DefaultVersion", {}, QStringLiteral("version"), {Default}},
        ModeCase{"Version",
                 {"--version", "ZQ62,3.10"},
                 QStringLiteral("version"),
                 {QStringLiteral("ZQ62,3.10")}},
        ModeCase{"Echo", {"--echo"}, QStringLiteral("version"), {QStringLiteral("version")}},
        ModeCase{"DefaultCodePage", {}, QStringLiteral("codepage"), {QStringLiteral("932")}},
        ModeCase{"CodePageWithLineEnd",
                 {"--codepage", "949\\r\\n"},
                 QStringLiteral("codepage"),
                 {QStringLiteral("949\r\n")}},
        ModeCase{"Cp932Bytes",
                 {"--version", "ZQ85,\\x82\\xa0"},
                 QStringLiteral("version"),
                 {QStringLiteral("ZQ85,あ")}},
        ModeCase{"SilentVersion", {"--silent", "version"}, QStringLiteral("version"), {}},
        ModeCase{"SilentVersionAnswersCodePage",
                 {"--silent", "version"},
                 QStringLiteral("codepage"),
                 {QStringLiteral("932")}},
        ModeCase{"SilentAll", {"--silent", "all"}, QStringLiteral("codepage"), {}},
        ModeCase{"Twice", {"--twice"}, QStringLiteral("version"), {Default, Default}},
        ModeCase{"RequestComparedWhole", {}, QStringLiteral("version\r\n"), {}},
        ModeCase{"OtherRequest", {}, QStringLiteral("Version"), {}}),
    pondrel::testing::CaseName{});

class ZqsimNetTest : public ::testing::Test {
protected:
    void Ask(const std::vector<std::string>& arguments) {
        zqsim = StartZqsim(0, arguments);
        client.SetHost(QString::fromStdString(testbed::This().instruments[0].address));
        client.SetPort(InstrumentPort);
        asked = Clock::now();
        client.Send(QStringLiteral("version"), sjis);
    }

    std::unique_ptr<testbed::Zqsim> zqsim;
    SjisEncoding sjis;
    SocketUdpClient client;
    Clock::time_point asked;
};

TEST_F(ZqsimNetTest, LateReply) {
    Ask({"--delay", "400"});
    EXPECT_EQ(client.ReceiveString(250, sjis), QString());
    EXPECT_EQ(client.ReceiveString(1000, sjis), Default);
    EXPECT_GE(Clock::now() - asked, 400ms);
    EXPECT_EQ(zqsim->Stop(), 0);
}

TEST_F(ZqsimNetTest, FloodForAWhile) {
    Ask({"--flood", "300"});
    // Without pause: datagram after datagram while the flood lasts (the bound on the gap leaves
    // room for a machine busy with other tests).
    int received = 0;
    while (Clock::now() - asked < 250ms) {
        ASSERT_EQ(client.ReceiveString(150, sjis), Default);
        ++received;
    }
    EXPECT_GT(received, 20);
    // Then it ends by itself: the drain comes to 200 ms of silence soon after.
    Collect(client, sjis, 200);
    EXPECT_LT(Clock::now() - asked, 1500ms);
    EXPECT_EQ(zqsim->Stop(), 0);
}

TEST_F(ZqsimNetTest, FloodUntilStopped) {
    Ask({"--flood", "0"});
    usleep(600000);
    Collect(client, sjis, 0); // what queued meanwhile
    EXPECT_EQ(client.ReceiveString(50, sjis), Default);
    EXPECT_EQ(zqsim->Stop(), 0);
    const auto stopped = Clock::now();
    Collect(client, sjis, 100);
    EXPECT_LT(Clock::now() - stopped, 1s);
}

// On a fresh bed, the kernel has learned each instrument that answered the broadcast from the
// ARP request the instrument sent to reach us: a stale entry. That is the answer for a user
// without rights; waiting for it to be confirmed would take longer than the ARP wait.
TEST(UnprivilegedScanNetTest, EverySenderIsAnsweredFromTheKernelsTable) {
    SjisEncoding sjis;
    SocketUdpClient client;
    client.SetBroadcastEnabled(true);
    Clock::duration took{};
    const auto replies = ScanLike(client, sjis, &took);
    EXPECT_EQ(replies, SceneReplies());
    Figure("scan-like exchange (flush, broadcast, 200 ms silence), unprivileged",
           Milliseconds(took));

    LinuxNetworkServices services;
    for (const Reply& reply : replies) {
        SCOPED_TRACE(reply.sender);
        const auto row = Neighbour(services, reply.sender);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->state, NUD_STALE);
        const auto start = Clock::now();
        const auto answer = services.SendArp(Address(reply.sender));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(Bytes(*answer), row->hardwareAddress);
        EXPECT_LT(Clock::now() - start, 500ms); // at once, not after the wait
    }
}

} // namespace
} // namespace pondrel
