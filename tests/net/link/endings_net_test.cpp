// How a link ends from the instrument's side, on the bed of tests/net/link/CMakeLists.txt:
// instrument 1 plays tests/golden/colour16.stream (a 480-pixel-wide screen) at 500 bytes a
// second and then closes in order; instrument 2 resets the link after three packets of the same
// stream; instrument 3 refuses every connection.

#include "tests/net/link/link_rig.h"
#include "tests/support/case_name.h"
#include "ui_main_form.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace pondrel::linktest
