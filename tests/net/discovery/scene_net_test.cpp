// The scan and the query of a typed address against the scene of
// tests/net/discovery/CMakeLists.txt, on whichever way of asking ARP this process has: the same
// tests run as root (the dialog's own ARP requests on a packet socket) and as a user without
// rights (the kernel resolves).
#include "tests/net/discovery/net_dialog.h"
#include "tests/support/case_name.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace pondrel {
namespace {

using namespace nettest;

// The scene: 1 a silent instrument of the family (0a:52:e7:03:01:02), 2 an older instrument
// that echoes "version" (0a:52:e7:01:00:00), 3 a ZQ-85 that answers every request twice
// (0a:6c:3d:00:00:07, code page 936), 4 a silent host of another maker (02:00:00:00:00:01); a
// ZQ-93 behind the router.

TEST(SceneScan, ListsEveryInstrumentThatAnswersInTheOrderOfItsVersionAndAddress) {
    RecordArpPath();
    NetDialog dialog;
    // By the first character of the version: the ZQ-85 at .23 before the echo at .22. Each of
    // the ZQ-85's two replies is a line; the silent ones and the far ZQ-93 make none.
    const QStringList scene{L("1.05", "ZQ85_0007", Instrument(3)),
                            L("1.05", "ZQ85_0007", Instrument(3)),
                            L("OldModel", "ZQ40_0000", Instrument(2))};
    EXPECT_EQ(dialog.Lines(), scene);
    EXPECT_EQ(dialog->ui->CBList->currentIndex(), -1);
    // Two local addresses (loopback and the LAN's 192.168.0.10): nothing is bound.
    EXPECT_EQ(dialog->BoundAddr, QString());
    EXPECT_TRUE(dialog->ui->LBoundIP->isHidden());
    Figure("first scan of the scene (" + ArpPath() + ")", Milliseconds(dialog.constructionTime));

    const auto took = dialog.Rescan();
    EXPECT_EQ(dialog.Lines(), scene);
    Figure("rescan of the scene (" + ArpPath() + ")", Milliseconds(took));
}

struct QueryCase {
    const char* name;
    std::string (*typed)();
    const char* version; // of the line; nullptr: no instrument
    const char* tagSerial;
    std::uint16_t codePage;
};

const QueryCase Queries[] = {
    // The second copy of each reply waits in the socket; the code page's drain discards it.
    {"Zq85AnswersItsCodePage", [] { return Instrument(3); }, "1.05", "ZQ85_0007", 936},
    {"EchoIsAnOlderInstrument", [] { return Instrument(2); }, "OldModel", "ZQ40_0000", 0},
    {"SilenceWithFamilyHardwareIsAnOlderInstrument", [] { return Instrument(1); }, "OldModel",
     "ZQ40_0102", 0},
    {"SilenceWithOtherHardwareIsNoInstrument", [] { return Instrument(4); }, nullptr, nullptr, 0},
    {"NothingThereIsAnOlderInstrumentWithoutSerial", [] { return LanHost(200); }, "OldModel",
     "ZQ40_xxxx", 0},
    // Outside the local subnets no ARP request is made: no serial.
    {"BehindTheRouter", [] { return testbed::This().far->address; }, "1.20", "ZQ93_xxxx", 0},
};

class SceneQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(SceneQuery, OkConfirmsOrRefusesTheTypedAddress) {
    RecordArpPath();
    const QueryCase& row = GetParam();
    const std::string typed = row.typed();
    NetDialog dialog;
    const auto start = Clock::now();
    const NetDialog::RunResult run = dialog.TypeAndConfirm(typed);
    Figure(std::string(row.name) + ": modal run with the query (" + ArpPath() + ")",
           Milliseconds(Clock::now() - start));

    EXPECT_EQ(dialog->ui->CBList->currentIndex(), -1);
    EXPECT_EQ(dialog->GetCodePage(), row.codePage);
    if (row.version != nullptr) {
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.boxes.empty());
        EXPECT_EQ(dialog->SelectedLine, L(row.version, row.tagSerial, typed));
        EXPECT_EQ(dialog->GetTargetIP(), QString::fromStdString(typed));
    } else {
        EXPECT_EQ(run.result, 2);
        EXPECT_TRUE(run.stayedOpen);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(run.boxes[0].text, NoTarget);
        EXPECT_EQ(dialog->SelectedLine, QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SceneQuery, ::testing::ValuesIn(Queries),
                         pondrel::testing::CaseName{});

// On a bed where only instrument 1 (ZQ62,3.10) answers: what a scan costs on an idle network,
// the flush's 50 ms, the final 200 ms of silence and one ARP request.
TEST(Idle, ScanOfOneInstrument) {
    RecordArpPath();
    NetDialog dialog;
    const QStringList one{L("3.10", "ZQ62_0102", Instrument(1))};
    EXPECT_EQ(dialog.Lines(), one);
    Figure("idle network, one instrument: first scan (" + ArpPath() + ")",
           Milliseconds(dialog.constructionTime));
    std::vector<double> rescans;
    for (int i = 0; i < 10; ++i) {
        rescans.push_back(Milliseconds(dialog.Rescan()));
        EXPECT_EQ(dialog.Lines(), one);
    }
    std::sort(rescans.begin(), rescans.end());
    Figure("idle network, one instrument: rescan, least of 10 (" + ArpPath() + ")",
           rescans.front());
    Figure("idle network, one instrument: rescan, median of 10 (" + ArpPath() + ")", rescans[5]);
    Figure("idle network, one instrument: rescan, most of 10 (" + ArpPath() + ")", rescans.back());
}

} // namespace
} // namespace pondrel
