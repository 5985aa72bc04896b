// The connect button's whole road on the bed's network, through a line of the scan or a typed
// address, to a neighbour or through the router: the target label, the status and the buttons of
// each state, the code page, the ARP requests that describe the target, and the instrument's
// screen drawn pixel for pixel as tools/replay draws the same stream. Then the touches, and a
// neighbour that does not answer ARP. The instruments and their streams are the bed's of
// tests/net/link/CMakeLists.txt; the same tests run as root (ARP by packet socket) and as a user
// without rights (the kernel resolves).

#include "cg/cg.h"
#include "tests/net/link/link_rig.h"
#include "tests/support/case_name.h"
#include "ui_main_form.h"
#include "ui_zq_select_dlg.h"

#include <gtest/gtest.h>

#include <QTest>

namespace pondrel::linktest {
namespace {

struct RoadRow {
    const char* name;
    Target (*target)();
    Choice choice;
    const char* version; // of the candidate line
    const char* tagSerial;
    const char* model; // the description that ARP gives; nullptr: behind the gateway
    std::uint16_t codePage;
    const char* stream;         // the golden stream that the instrument plays once
    const char* replayArgument; // the code page for replay, or nullptr
};

void PrintTo(const RoadRow& row, std::ostream* os) {
    *os << row.name;
}

const RoadRow Roads[] = {
    // The dialog asks a ZQ-85 for its code page, and the text is drawn in it.
    {"ListedZq85DrawsInItsCodePage", [] { return Instrument(3); }, Choice::Listed, "1.05",
     "ZQ85_0007", "ZQ-85", 936, "text_cjk", "--codepage=936"},
    // A 480-pixel-wide screen of 16-bit colours from an instrument that echoes "version".
    {"ListedOlderInstrument", [] { return Instrument(2); }, Choice::Listed, "OldModel", "ZQ40_0000",
     "ZQ-40 No.0", 0, "colour16", nullptr},
    // Every primitive, and packets that end early.
    {"TypedZq62", [] { return Instrument(1); }, Choice::Typed, "3.10", "ZQ62_0102", "ZQ-62 No.258",
     0, "shapes_2bit", nullptr},
    // Code page 0 (not asked) is drawn as 932.
    {"TypedBehindTheRouter", Far, Choice::Typed, "1.20", "ZQ93_xxxx", nullptr, 0, "text_932",
     nullptr},
};

class ConnectRoad : public LinkWindowTest, public ::testing::WithParamInterface<RoadRow> {};

TEST_P(ConnectRoad, FromThePressToTheMirroredScreenAndBack) {
    const RoadRow& row = GetParam();
    const Target target = row.target();
    const QString address = QString::fromStdString(target.address);
    const QString description = row.model != nullptr ? QString::fromUtf8(row.model)
                                                     : QStringLiteral("Gateway経由で") + address;
    const QString connecting = description + QStringLiteral(" に接続中");
    ArpRequestWatch arp;
    const std::uint64_t attempts = TcpActiveOpens();

    ExpectLook(*form, NotConnected, NotConnectedText);
    EXPECT_EQ(form->ui->LtargetIP->text(), QString());
    EXPECT_EQ(form->ui->Img->PictureWidth(), 0);

    // The press: the dialog, the description, the attempt.
    const Press press = PressConnect(row.choice, target.address);
    EXPECT_EQ(press.dialogs, 1);
    EXPECT_EQ(press.preset, QString()); // the target label's address: none yet
    const QString line = Line(row.version, row.tagSerial, target.address);
    if (row.choice == Choice::Listed) {
        EXPECT_EQ(press.chosen, line); // the scan found it
    }
    EXPECT_EQ(dialog->SelectedLine, line);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(form->ui->LtargetIP->text(), address);
    ExpectLook(*form, Connecting, connecting);
    EXPECT_EQ(form->ClientSocket.Host(), address);
    EXPECT_EQ(CodePage, row.codePage);
    if (arp.Available()) {
        // A neighbour is described by a fresh request of the window's own; a target behind the
        // router is never asked for, neither by the dialog nor by the window.
        if (row.model != nullptr) {
            EXPECT_GE(arp.RequestsFor(target.address), 1);
        } else {
            EXPECT_EQ(arp.RequestsFor(target.address), 0);
        }
    }
    if (row.model == nullptr) {
        EXPECT_FALSE(nettest::Neighbour(services, target.address).has_value());
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClientSocket.Active(); }, PatienceMs));
    ExpectLook(*form, Connected, connecting); // no text says that the link is up
    EXPECT_EQ(TcpActiveOpens(), attempts + 1);

    // The whole stream sent, then the picture as replay draws it, and one setup reply for each
    // setup record.
    const std::string stream = GoldenStream(row.stream);
    const std::string allSent = ", " + std::to_string(FileSize(stream)) + " bytes";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const TcpEvent& e : Events(LastConnection(target), "silent at the stream's end")) {
                if (e.event.ends_with(allSent)) {
                    return true;
                }
            }
            return false;
        },
        PatienceMs));
    const Replayed replayed =
        Replay(stream, row.replayArgument != nullptr ? std::vector<std::string>{row.replayArgument}
                                                     : std::vector<std::string>{});
    Await([&] { return Difference(Shown(*form), replayed.picture).empty(); });
    EXPECT_EQ(Difference(Shown(*form), replayed.picture), "");
    Await([&] {
        return Events(LastConnection(target), "received setup-reply").size() >=
               replayed.setupReplies;
    });
    const auto replies = Events(LastConnection(target), "received setup-reply");
    ASSERT_EQ(replies.size(), replayed.setupReplies);
    for (const TcpEvent& reply : replies) {
        EXPECT_EQ(reply.event, "received setup-reply 0x1000 a 0 b 0 c 0");
    }
    ExpectLook(*form, Connected, connecting);

    // The button closes the link; the next press presets the dialog with the target.
    EXPECT_EQ(PressConnect(Choice::Cancel).dialogs, 0);
    ExpectLook(*form, NotConnected, NotConnectedText);
    ExpectBlack(*form);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ClientEnded(LastConnection(target)) != nullptr; },
                                PatienceMs));
    const Press next = PressConnect(Choice::Cancel);
    EXPECT_EQ(next.dialogs, 1);
    EXPECT_EQ(next.preset, address);
    ExpectLook(*form, NotConnected, NotConnectedText);
    EXPECT_EQ(form->ui->LtargetIP->text(), address);
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ConnectRoad, ::testing::ValuesIn(Roads), testing::CaseName{});

class Touches : public LinkWindowTest {};

TEST_F(Touches, LeftPressesArriveWithTheirPlaceAndNothingElseIsSent) {
    const Target target = Instrument(1);
    ASSERT_EQ(PressConnect(Choice::Typed, target.address).dialogs, 1);
    ASSERT_FALSE(form->ClientSocket.Active());
    // While the attempt is under way a press is dropped, not kept for later.
    QTest::mouseClick(form->ui->Img, Qt::LeftButton, {}, QPoint(7, 8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClientSocket.Active(); }, PatienceMs));

    struct PressRow {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QPoint at;
    };
    // Modifiers are not looked at; places go out as they come, not clipped to the instrument's
    // 320 x 240 screen. (0, 0) is no place for QTest: it means the widget's centre.
    const PressRow presses[] = {
        {Qt::LeftButton, {}, QPoint(100, 50)},
        {Qt::RightButton, {}, QPoint(10, 10)},
        {Qt::MiddleButton, {}, QPoint(20, 20)},
        {Qt::LeftButton, Qt::ShiftModifier, QPoint(0, 239)},
        {Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, QPoint(479, 1)},
    };
    for (const PressRow& press : presses) {
        QTest::mouseClick(form->ui->Img, press.button, press.modifiers, press.at);
    }
    // One press, one touch: holding the button and moving sends nothing more.
    QTest::mousePress(form->ui->Img, Qt::LeftButton, {}, QPoint(30, 40));
    QTest::mouseMove(form->ui->Img, QPoint(60, 70));
    QTest::mouseRelease(form->ui->Img, Qt::LeftButton, {}, QPoint(60, 70));
    // Last a touch that shows everything before it to have arrived: the link keeps the order.
    QTest::mouseClick(form->ui->Img, Qt::LeftButton, {}, QPoint(1, 2));

    const std::vector<std::string> expected{
        "received touch 0x1002 a 100 b 50 c 0", "received touch 0x1002 a 0 b 239 c 0",
        "received touch 0x1002 a 479 b 1 c 0", "received touch 0x1002 a 30 b 40 c 0",
        "received touch 0x1002 a 1 b 2 c 0"};
    auto touches = [&] {
        std::vector<std::string> seen;
        for (const TcpEvent& e : Events(LastConnection(target), "received touch")) {
            seen.push_back(e.event);
        }
        return seen;
    };
    Await([&] { return touches().size() >= expected.size(); });
    EXPECT_EQ(touches(), expected);
    // Every message was one whole record: nothing undecodable reached the instrument.
    const auto connection = LastConnection(target);
    EXPECT_TRUE(Events(connection, "received ").size() ==
                Events(connection, "received touch").size() +
                    Events(connection, "received setup-reply").size() +
                    Events(connection, "received keep-alive").size());
    EXPECT_TRUE(Events(connection, "dropped").empty());
    EXPECT_TRUE(Boxes().empty());
    ExpectLook(*form, Connected, QStringLiteral("ZQ-62 No.258 に接続中"));
}

class NoArpAnswer : public LinkWindowTest {};

// A LAN address where no host answers: the dialog takes it for an older instrument, but the
// window finds no hardware address to describe it by, so it reports the address and makes no
// attempt.
TEST_F(NoArpAnswer, LocalTargetIsReportedAndNotConnected) {
    const std::string nobody = nettest::LanHost(200);
    ArpRequestWatch arp;
    const std::uint64_t attempts = TcpActiveOpens();

    const Press press = PressConnect(Choice::Typed, nobody);
    EXPECT_EQ(press.dialogs, 1);
    EXPECT_EQ(dialog->SelectedLine, Line("OldModel", "ZQ40_xxxx", nobody));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text,
              QString::fromStdString(nobody) + QStringLiteral(" には、接続できません"));
    EXPECT_EQ(Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(Boxes()[0].caption, QStringLiteral("エラー"));
    EXPECT_EQ(form->ui->LtargetIP->text(), QString::fromStdString(nobody));
    ExpectLook(*form, NotConnected, NotConnectedText);
    EXPECT_EQ(CodePage, 932); // as the program starts: no attempt set it
    EXPECT_EQ(form->ClientSocket.Host(), QString());
    if (arp.Available()) {
        EXPECT_GE(arp.RequestsFor(nobody), 1);
    }
    QTest::qWait(200); // time for an attempt's first step, had one been made
    EXPECT_EQ(TcpActiveOpens(), attempts);

    const Press next = PressConnect(Choice::Cancel);
    EXPECT_EQ(next.dialogs, 1);
    EXPECT_EQ(next.preset, QString::fromStdString(nobody));
    EXPECT_EQ(Boxes().size(), 1u);
}

} // namespace
} // namespace pondrel::linktest
