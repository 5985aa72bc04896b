// Where the PC and the instruments sit: the local address that the scan binds to when the PC has
// three or more, the link by which its broadcast then leaves, and the order and zones of
// instruments in different third octets. As root: the tests shape the bed's hosts.
#include "tests/net/discovery/net_dialog.h"

#include <gtest/gtest.h>

namespace pondrel {
namespace {

using namespace nettest;

struct Links {
    std::uint64_t lan, bound, other;
};

// Bed: LAN 10.77.0.10/24 with the bed's instruments, then 172.20.1.10/16 and 192.168.0.10/24
// on links of their own. Loopback and three more: the first of 172.20. and 192.168.0. is bound.
class BoundAddress : public ::testing::Test {
protected:
    void SetUp() override {
        RecordArpPath();
        ASSERT_TRUE(LinuxNetworkServices::MayOpenPacketSocket());
        ASSERT_EQ(bed.pcAddresses.size(), 4u);
        ASSERT_EQ(bed.extraInterfaces.size(), 2u);
        // The far end of the bound link becomes an instrument of the family.
        ASSERT_TRUE(RunCommand({"ip", "-n", bed.prefix + "x1", "link", "set", "dev", HostLink(),
                                "address", "0a:52:e7:03:12:34"}));
        farEnd = std::make_unique<testbed::Zqsim>(
            PONDREL_ZQSIM, bed.prefix + "x1", std::vector<std::string>{"--version", "ZQ62,2.00"});
    }

    Links Sent() const {
        return {testbed::TxPackets(bed.lanInterface), testbed::TxPackets(bed.extraInterfaces[0]),
                testbed::TxPackets(bed.extraInterfaces[1])};
    }

    // The version requests that the LAN's instruments heard.
    static std::size_t HeardOnTheLan() {
        std::size_t heard = 0;
        for (const char* role : {"i1", "i2", "i3", "i4"}) {
            heard += Requests(BedLog(role), "version").size();
        }
        return heard;
    }

    // Only by the bound address's link, from the bound address: the LAN heard nothing.
    void ExpectOnlyTheBoundLink(const Links& before, std::size_t heardBefore, int scans) {
        const Links after = Sent();
        EXPECT_EQ(after.lan, before.lan);
        EXPECT_EQ(after.other, before.other);
        EXPECT_GT(after.bound, before.bound);
        EXPECT_EQ(HeardOnTheLan(), heardBefore);
        const auto heard = Requests(farEnd->Log(), "version");
        EXPECT_EQ(heard.size(), static_cast<std::size_t>(scans));
        for (const std::string& line : heard) {
            EXPECT_EQ(line.rfind("request version from 172.20.1.10:", 0), 0u) << line;
        }
    }

    const testbed::Bed& bed = testbed::This();
    std::unique_ptr<testbed::Zqsim> farEnd;
};

TEST_F(BoundAddress, ScansByTheBoundLinkAndQueriesUnbound) {
    const std::string stub = SubnetHost(bed.pcAddresses[2], 1);
    const QStringList bound{L("2.00", "ZQ62_1234", stub)};
    const Links before = Sent();
    const std::size_t heardBefore = HeardOnTheLan();
    NetDialog dialog;
    EXPECT_EQ(dialog->BoundAddr, QStringLiteral("172.20.1.10"));
    EXPECT_FALSE(dialog->ui->LBoundIP->isHidden());
    EXPECT_EQ(dialog->ui->LBoundIP->text(), QStringLiteral("BoundIP = 172.20.1.10"));
    EXPECT_EQ(dialog.Lines(), bound);
    ExpectOnlyTheBoundLink(before, heardBefore, 1);

    dialog.Rescan();
    EXPECT_EQ(dialog.Lines(), bound);
    ExpectOnlyTheBoundLink(before, heardBefore, 2);

    // Between scans the client is unbound: a query of the LAN's ZQ-85 leaves by the LAN, from
    // the LAN's address.
    const Links beforeQuery = Sent();
    const std::size_t logged = BedLog("i3").size();
    const NetDialog::RunResult run = dialog.TypeAndConfirm(Instrument(3));
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(dialog->SelectedLine, L("1.05", "ZQ85_0007", Instrument(3)));
    EXPECT_EQ(dialog->GetCodePage(), 936);
    EXPECT_GT(testbed::TxPackets(bed.lanInterface), beforeQuery.lan);
    EXPECT_EQ(testbed::TxPackets(bed.extraInterfaces[1]), beforeQuery.other);
    auto asked = BedLog("i3");
    asked.erase(asked.begin(), asked.begin() + static_cast<std::ptrdiff_t>(logged));
    EXPECT_EQ(Requests(asked, "version").size(), 1u);
    EXPECT_EQ(Requests(asked, "codepage").size(), 1u);
    for (const std::string& line : asked) {
        if (line.rfind("request ", 0) == 0) {
            EXPECT_NE(line.find(" from 10.77.0.10:"), std::string::npos) << line;
        }
    }
}

// The bound address goes away (an adapter unplugged, a lease lost): the rescan's binding fails
// and is shown, the list stays, and the client is left unbound, so a typed address is still
// queried, by the LAN.
TEST_F(BoundAddress, VanishedBoundAddressIsShownAndTheQueriesGoOn) {
    NetDialog dialog;
    const QStringList lines = dialog.Lines();
    ASSERT_EQ(lines.size(), 1);
    const std::string& cidr = bed.pcAddresses[2];
    const std::string& link = bed.extraInterfaces[0];
    ASSERT_TRUE(RunCommand({"ip", "address", "del", cidr, "dev", link}));

    const NetDialog::RunResult run = dialog.RunModal(QString(), [&](TZQSelectDlg& d) {
        QTest::mouseClick(d.ui->ReScanBtn, Qt::LeftButton);
        EXPECT_EQ(dialog.Lines(), lines);
        QTest::keyClicks(d.ui->IPadrs, QString::fromStdString(Instrument(3)));
        QTest::mouseClick(d.ui->OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(RunCommand({"ip", "address", "add", cidr, "brd", "+", "dev", link}));
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text,
              QStringLiteral("bind to 172.20.1.10: Cannot assign requested address"));
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(dialog->SelectedLine, L("1.05", "ZQ85_0007", Instrument(3)));
    EXPECT_EQ(dialog->GetCodePage(), 936);
}

// Bed: LAN 10.77.5.10/22, so the PC's third octet is 5 and the instruments are hosts 21 to 23
// of 10.77.4.0; the test moves instrument 4 to 10.77.6.21 on the same link. Versions by
// --zqsim-args: 1 ZQ62,3.10, 2 ZQ40,3.05, 3 ZQ85,1.05, 4 ZQ93,3.20.
class Zones : public ::testing::Test {
protected:
    void SetUp() override {
        RecordArpPath();
        ASSERT_TRUE(LinuxNetworkServices::MayOpenPacketSocket());
        const testbed::Bed& bed = testbed::This();
        const std::string space = bed.instruments.at(3).space;
        ASSERT_TRUE(RunCommand(
            {"ip", "-n", space, "address", "del", Instrument(4) + "/22", "dev", HostLink()}));
        ASSERT_TRUE(RunCommand(
            {"ip", "-n", space, "address", "add", moved + "/22", "brd", "+", "dev", HostLink()}));
    }

    const std::string moved = "10.77.6.21";
    const QString zq85 = L("1.05", "ZQ85_0007", Instrument(3));
    const QString zq62 = L("3.10", "ZQ62_0102", Instrument(1));
    const QString zq93 = L("3.20", "ZQ93_0001", moved);
    const QString zq40 = L("3.05", "ZQ40_0000", Instrument(2));
};

TEST_F(Zones, LinesGoByVersionThenFourthThenThirdOctetAndTheZoneIsTheSendersThirdOctet) {
    // 1.05 first though its fourth octet is the highest; 10.77.4.21 before 10.77.6.21 by the
    // third octet alone; 10.77.6.21 before 10.77.4.22 by the fourth.
    const QStringList all{zq85, zq62, zq93, zq40};
    NetDialog dialog(true);
    EXPECT_EQ(dialog.Lines(), all); // the first scan lists every zone

    dialog.RunModal(QString(), [&](TZQSelectDlg& d) {
        ASSERT_TRUE(d.ui->SEReqZone->isVisible());
        struct {
            const char* zone;
            QStringList lines;
        } const rows[] = {
            {"6", {zq93}},
            {"4", {zq85, zq62, zq40}},
            {"5", {}}, // the PC's own third octet: no instrument there
            {"0", all},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.zone);
            d.ui->SEReqZone->setFocus();
            QTest::keyClick(d.ui->SEReqZone, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(d.ui->SEReqZone, QString::fromLatin1(row.zone));
            QTest::mouseClick(d.ui->ReScanBtn, Qt::LeftButton);
            EXPECT_EQ(d.ui->SEReqZone->value(), QString::fromLatin1(row.zone).toInt());
            EXPECT_EQ(dialog.Lines(), row.lines);
        }
    });
}

} // namespace
} // namespace pondrel
