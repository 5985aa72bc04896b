// Replies that a scan or a query must survive: a typed broadcast address that several
// instruments answer, a sender that floods the PC, and stray datagrams that make no line. As
// root on a bed without instruments of its own: each test starts the zqsim processes it needs.
#include "tests/net/discovery/net_dialog.h"
#include "tests/support/case_name.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace pondrel {
namespace {

using namespace nettest;

std::unique_ptr<testbed::Zqsim> StartZqsim(int instrument,
                                           const std::vector<std::string>& arguments) {
    return std::make_unique<testbed::Zqsim>(
        PONDREL_ZQSIM,
        testbed::This().instruments.at(static_cast<std::size_t>(instrument - 1)).space, arguments);
}

// --- A typed broadcast address ----------------------------------------------------------------

struct BroadcastCase {
    const char* name;
    std::string (*typed)();
};

class TypedBroadcast : public ::testing::TestWithParam<BroadcastCase> {};

// Whether the zqsim logs a line that begins with `start` within a few seconds.
bool AwaitLogLine(const testbed::Zqsim& zqsim, const std::string& start) {
    const auto deadline = Clock::now() + 5s;
    for (;;) {
        const auto log = zqsim.Log();
        if (std::any_of(log.begin(), log.end(),
                        [&](const std::string& line) { return line.rfind(start, 0) == 0; })) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        usleep(10000);
    }
}

// The ZQ-85 answers at once, the ZQ-62 500 ms late: the first datagram is the reply and its
// sender the line's address. No ARP request goes to a broadcast address: no serial. The code
// page is asked of the typed address too, and again the first answer counts.
TEST_P(TypedBroadcast, FirstSenderIsTheLinesAddress) {
    RecordArpPath();
    const auto zq85 = StartZqsim(3, {"--version", "ZQ85,1.05", "--codepage", "936"});
    const auto late =
        StartZqsim(1, {"--version", "ZQ62,3.10", "--codepage", "932", "--delay", "500"});
    NetDialog dialog;
    // The late answer to the scan waits in the socket, for the query's drain; it must not meet
    // the query's own wait.
    ASSERT_TRUE(AwaitLogLine(*late, "reply to "));
    usleep(50000); // for the datagram to arrive
    const std::string typed = GetParam().typed();
    const NetDialog::RunResult run = dialog.TypeAndConfirm(typed);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(dialog->SelectedLine, L("1.05", "ZQ85_xxxx", Instrument(3)));
    EXPECT_EQ(dialog->GetTargetIP(), QString::fromStdString(Instrument(3)));
    EXPECT_EQ(dialog->GetCodePage(), 936);
    EXPECT_EQ(Requests(zq85->Log(), "codepage").size(), 1u);
    EXPECT_TRUE(AwaitLogLine(*late, "request codepage from ")); // it heard the broadcast too
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TypedBroadcast,
    ::testing::Values(BroadcastCase{"SubnetBroadcast", [] { return LanHost(255); }},
                      BroadcastCase{"LimitedBroadcast",
                                    [] { return std::string("255.255.255.255"); }}),
    pondrel::testing::CaseName{});

// --- A flood -----------------------------------------------------------------------------------

// A scan ends, however fast a sender floods: the flush after 500 ms, the collection after 3 s
// (an ARP request under way then, at most 1 s, is still answered) or at 256 lines. The
// tolerance covers the scheduling of a machine shared with other builds; a scan that overran
// it would hold the window longer than the bounds promise.
constexpr auto ScanBound = 500ms + 3s + 1s;
constexpr auto Tolerance = 500ms;
// A stretch held to its bound ends within the bound's last millisecond: its waits are cut to
// whole milliseconds.
constexpr auto HeldFlushAndCollection = 500ms + 3s - 2ms;
constexpr auto HeldCollection = 3s - 1ms;

struct FloodCase {
    const char* name;
    const char* reply;  // what the flooding instrument sends, again and again
    bool linesOfItsOwn; // each datagram makes a line: the scan may end at 256 lines
};

const FloodCase Floods[] = {
    {"OtherFamily", "XY12,9.99", false}, // dropped unread by ARP
    {"TagAlone", "ZQ62", false},         // an ARP request each, then dropped
    {"Instrument", "ZQ62,3.10", true},   // a line each
};

class Flood : public ::testing::TestWithParam<FloodCase> {};

// The flood runs at the bed's line rate, faster than any reader: the kernel drops most of it
// for a full socket buffer, and with it whatever reply arrives meanwhile. So the other
// instrument answers before the flood begins, and is listed; a scan that begins during the
// flood is held to its bounds and lists nothing but what the instruments sent, but the other
// instrument's reply may be among the datagrams dropped.
TEST_P(Flood, ScanEndsWithinItsBoundsAndListsTheOtherInstrument) {
    RecordArpPath();
    const FloodCase& row = GetParam();
    // The ZQ-85 answers the broadcast at once; instrument 1 starts its flood 100 ms later, with
    // that reply in and the collection still waiting, and floods until it is stopped.
    const auto zq85 = StartZqsim(3, {"--version", "ZQ85,1.05"});
    const auto flood = StartZqsim(1, {"--version", row.reply, "--delay", "100", "--flood", "0"});
    const QString real = L("1.05", "ZQ85_0007", Instrument(3));
    const QString own = L("3.10", "ZQ62_0102", Instrument(1));

    NetDialog dialog;
    Figure(std::string(row.name) + ": first scan, flood from 100 ms",
           Milliseconds(dialog.constructionTime));
    EXPECT_LT(dialog.constructionTime, ScanBound + Tolerance);
    QStringList lines = dialog.Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), real);
    if (row.linesOfItsOwn) {
        // Each line waits for an ARP answer that queues behind the flood, so how many lines
        // the collection's 3 s hold depends on the machine: either 256 lines end it, or it
        // was held to its bound.
        if (lines.size() < 256) {
            EXPECT_GE(dialog.constructionTime, HeldCollection) << lines.size() << " lines";
        }
        EXPECT_LE(lines.size(), 256);
        EXPECT_EQ(lines.count(own), lines.size() - 1);
    } else {
        // Held to the collection's bound: the flood never paused for 200 ms.
        EXPECT_GE(dialog.constructionTime, HeldCollection);
        EXPECT_EQ(lines, QStringList{real});
    }

    // The flood goes on: the next scan's flush meets it too.
    const std::uint64_t dropped = UdpDatagramsDroppedForFullBuffers();
    const auto took = dialog.Rescan();
    Figure(std::string(row.name) + ": rescan during the flood", Milliseconds(took));
    std::printf("note: %s: the kernel dropped %llu datagrams for a full buffer during the rescan\n",
                row.name,
                static_cast<unsigned long long>(UdpDatagramsDroppedForFullBuffers() - dropped));
    EXPECT_LT(took, ScanBound + Tolerance);
    lines = dialog.Lines();
    if (!row.linesOfItsOwn || lines.size() < 256) {
        EXPECT_GE(took, HeldFlushAndCollection) << lines.size() << " lines";
    }
    EXPECT_LE(lines.size(), 256);
    for (const QString& line : lines) {
        EXPECT_TRUE(line == real || (row.linesOfItsOwn && line == own)) << line.toStdString();
    }
    EXPECT_EQ(flood->Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, Flood, ::testing::ValuesIn(Floods), pondrel::testing::CaseName{});

// --- Stray datagrams ---------------------------------------------------------------------------

struct StrayCase {
    const char* name;
    const char* reply;
};

class StrayReply : public ::testing::TestWithParam<StrayCase> {};

// Instrument 1 answers at once with a reply that makes no line; the others answer 50 ms later.
// The stray reply neither ends the collection nor breaks the sort of the lines after it, and
// typed, it is no instrument.
TEST_P(StrayReply, HidesNoLaterInstrumentAndIsNoTarget) {
    RecordArpPath();
    const auto stray = StartZqsim(1, {"--version", GetParam().reply});
    const auto echo = StartZqsim(2, {"--echo", "--delay", "50"});
    const auto zq85 = StartZqsim(3, {"--version", "ZQ85,1.05", "--delay", "50"});
    NetDialog dialog;
    const QStringList later{L("1.05", "ZQ85_0007", Instrument(3)),
                            L("OldModel", "ZQ40_0000", Instrument(2))};
    EXPECT_EQ(dialog.Lines(), later);
    dialog.Rescan();
    EXPECT_EQ(dialog.Lines(), later);

    const NetDialog::RunResult run = dialog.TypeAndConfirm(Instrument(1));
    EXPECT_EQ(run.result, 2);
    EXPECT_TRUE(run.stayedOpen);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, NoTarget);
    EXPECT_EQ(dialog->SelectedLine, QString());
    EXPECT_EQ(dialog->GetCodePage(), 0);
    EXPECT_TRUE(Requests(stray->Log(), "codepage").empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, StrayReply,
                         ::testing::Values(StrayCase{"TagAlone", "ZQ85"},
                                           StrayCase{"EmptyVersion", "ZQ85,,1.0"}),
                         pondrel::testing::CaseName{});

} // namespace
} // namespace pondrel
