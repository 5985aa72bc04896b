// How a link ends from the instrument's side, on the bed of tests/net/link/CMakeLists.txt:
// instrument 1 plays tests/golden/colour16.stream (a 480-pixel-wide screen) at 500 bytes a
// second and then closes in order; instrument 2 resets the link after three packets of the same
// stream; instrument 3 refuses every connection.
//
// HeldBox has a bed of its own, where instrument 1 sends a setup record and resets the link
// about a second later, while the keep-alive runs.

#include "tests/net/link/link_rig.h"
#include "tests/support/case_name.h"
#include "ui_main_form.h"

#include <cstdio>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

namespace pondrel::linktest {
namespace {

struct EndingRow {
    const char* name;
    int instrument;
    const char* model;         // the status's description
    bool drawsFirst;           // the screen is drawn before the end
    const char* instrumentEnd; // what zqsim logs of the end, nullptr: nothing (no link)
    bool reported;             // the failure's message box
    const StateLook* after;
    int pressesToTheDialog; // presses of the connect button until one opens the dialog
};

void PrintTo(const EndingRow& row, std::ostream* os) {
    *os << row.name;
}

const EndingRow Endings[] = {
    {"InstrumentClosesWithoutMessage", 1, "ZQ-62 No.258", true, "closed at the stream's end", false,
     &NotConnected, 1},
    // Reported by notification: the client stays active, so the first press only closes it.
    {"InstrumentResetsAndTheFirstPressOnlyCloses", 2, "ZQ-40 No.0", true, "reset after 3 packets",
     true, &ErrorOnAnOpenLink, 2},
    {"InstrumentRefusesAndTheNextPressOpensTheDialog", 3, "ZQ-85", false, nullptr, true,
     &NotConnected, 1},
};

class LinkEnds : public LinkWindowTest, public ::testing::WithParamInterface<EndingRow> {};

TEST_P(LinkEnds, ToTheBlackNotConnectedLook) {
    const EndingRow& row = GetParam();
    const Target target = Instrument(row.instrument);
    ASSERT_EQ(PressConnect(Choice::Typed, target.address).dialogs, 1);
    const QString connecting = QString::fromUtf8(row.model) + QStringLiteral(" に接続中");
    ExpectLook(*form, Connecting, connecting);

    if (row.drawsFirst) {
        // Beyond the 320 pixels of a smaller screen, so that the black afterwards is the whole
        // back buffer's.
        EXPECT_TRUE(QTest::qWaitFor([&] { return DrawnFrom(*form, 320); }, PatienceMs));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return form->ui->ConnectBtn->isEnabled() &&
                   form->ui->StatusBar->PanelText(0) == NotConnectedText;
        },
        PatienceMs));
    QTest::qWait(200); // time for a second message, had one been coming
    if (row.reported) {
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, ConnectFailed);
        EXPECT_EQ(Boxes()[0].icon, QMessageBox::NoIcon);
        EXPECT_EQ(Boxes()[0].caption, QStringLiteral("Pondrel"));
    } else {
        EXPECT_TRUE(Boxes().empty());
    }
    ExpectLook(*form, *row.after, NotConnectedText);
    ExpectBlack(*form);
    if (row.instrumentEnd != nullptr) {
        EXPECT_FALSE(Events(LastConnection(target), row.instrumentEnd).empty());
    } else {
        EXPECT_TRUE(LastConnection(target).empty());
    }

    for (int press = 1; press <= row.pressesToTheDialog; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        EXPECT_EQ(PressConnect(Choice::Cancel).dialogs, press == row.pressesToTheDialog ? 1 : 0);
        // Nothing visible changes when the press only closes the client.
        ExpectLook(*form, NotConnected, NotConnectedText);
        ExpectBlack(*form);
    }
    EXPECT_EQ(Boxes().size(), row.reported ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, LinkEnds, ::testing::ValuesIn(Endings), testing::CaseName{});

// The user leaves the message box of the reset open for longer than two keep-alive periods. The
// reset is reported by notification; the box runs the event loop, and the keep-alive goes on
// ticking behind it, but nothing more goes out on the failed link and no second box comes. After
// the box the window shows the look of an error on an open link, and only the second press of
// the connect button opens the dialog.
//
// Instrument 1 plays tests/golden/mono.stream at 32 bytes a second and resets after two
// packets: the setup record at once, the reset about 1 s later with the second packet, midway
// between the setup record and the first keep-alive, so that no keep-alive meets the reset on
// the wire (a send that finds the reset before its notification fails inside the call, and the
// client closes itself: another road).
class HeldBox : public LinkWindowTest {};

TEST_F(HeldBox, ResetWhileTheKeepAliveRunsRaisesOneBoxAndTheFirstPressOnlyCloses) {
    constexpr int HoldMs = 5500;
    const Target target = Instrument(1);
    // The ticks of the keep-alive, and how many came while a box was open.
    int ticks = 0;
    int ticksBehindTheBox = 0;
    auto keepAlive = form->ResTimer.OnTimer;
    form->ResTimer.OnTimer = [&, keepAlive] {
        ++ticks;
        if (QApplication::activeModalWidget() != nullptr) {
            ++ticksBehindTheBox;
        }
        keepAlive();
    };
    // The box runs inside the error handler.
    long long boxMs = 0;
    auto error = form->ClientSocket.OnError;
    form->ClientSocket.OnError = [&, error](ErrorEvent event, int& code) {
        QElapsedTimer shown;
        shown.start();
        error(event, code);
        boxMs = shown.elapsed();
    };
    HoldBoxes(HoldMs);
    ASSERT_NO_FATAL_FAILURE(ConnectTo(target));
    // The box's own event loop runs inside this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Boxes().empty(); }, PatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; },
                                HoldMs + PatienceMs));
    std::printf("figure: the box was open for %lld ms; %d keep-alive ticks behind it\n", boxMs,
                ticksBehindTheBox);
    QTest::qWait(200); // time for a second box, had one been coming

    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, ConnectFailed);
    EXPECT_GE(ticksBehindTheBox, 2);
    ExpectLook(*form, ErrorOnAnOpenLink, NotConnectedText);
    ExpectBlack(*form);
    const std::vector<TcpEvent> connection = LastConnection(target);
    EXPECT_EQ(Events(connection, "received setup-reply").size(), 1u);
    EXPECT_FALSE(Events(connection, "reset after 2 packets").empty());
    EXPECT_TRUE(Events(connection, "received keep-alive").empty()) << "the reset came too late";

    HoldBoxes(0);
    EXPECT_EQ(PressConnect(Choice::Cancel).dialogs, 0);
    ExpectLook(*form, NotConnected, NotConnectedText);
    ExpectBlack(*form);
    EXPECT_EQ(PressConnect(Choice::Cancel).dialogs, 1);
    EXPECT_EQ(Boxes().size(), 1u);
    std::printf("figure: %d keep-alive ticks in all\n", ticks);
}

} // namespace
} // namespace pondrel::linktest
