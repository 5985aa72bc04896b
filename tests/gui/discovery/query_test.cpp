// The modal run: choosing a line, typing an address, the query of a typed address, the code
// page of a ZQ85 instrument and the error boxes.

#include "tests/support/candidate_line.h"
#include "tests/support/case_name.h"
#include "tests/support/qt/dialog_rig.h"

#include <gtest/gtest.h>

namespace pondrel::testing {
namespace {

// Both box texts are compared in full with what the dialog shows, so any change to the dialog's
// wording has to be made here as well.
const QString NoIPText = QStringLiteral("IPアドレスを指定してください");
const QString NoTargetText = QStringLiteral("指定したアドレスに測定器がありません");

// Two instruments in the list: a ZQ85 that answers its code page, and an older one.
class ChoiceTest : public ::testing::Test {
protected:
    // The instruments are added before Make so that they are in the list at the first showing. The
    // assert fixes the order, so ChooseLine(d, 0) means the ZQ85 and index 1 the older instrument
    // in every test of this fixture. Only the ZQ85 is given a code page answer.
    void SetUp() override {
        rig.AddInstrument("192.168.0.21", FamilyHardware(0x00, 0xA3), "ZQ85,1.05", "936");
        rig.AddInstrument("192.168.0.22", FamilyHardware(0x01, 0x02), "version");
        rig.Make();
        ASSERT_EQ(rig.Lines(), (QStringList{Zq85, Old}));
    }

    DialogRig rig;
    // Expected list lines. The last two hardware bytes appear in the model as four lowercase hex
    // digits: 0x00, 0xA3 gives "ZQ85_00a3". The older instrument is shown as "OldModel" with the
    // ZQ40 family name.
    const QString Zq85 = L("1.05", "ZQ85_00a3", "192.168.0.21");
    const QString Old = L("OldModel", "ZQ40_0102", "192.168.0.22");
};

// Picking a listed ZQ85 line fills the field, and OK takes the line as it is. No version query is
// sent; a single code page request goes to the line's address.
TEST_F(ChoiceTest, ChosenZq85LineIsTakenWithoutQueryAndItsCodePageIsAsked) {
    const DialogRig::Run run = rig.RunModal(QStringLiteral("10.0.0.1"), [&](TZQSelectDlg& d) {
        EXPECT_EQ(d.ui->CBList->currentIndex(), -1); // no line chosen at the showing
        EXPECT_EQ(d.ui->IPadrs->text(), QStringLiteral("10.0.0.1"));
        ChooseLine(d, 0);
        EXPECT_EQ(d.ui->IPadrs->text(), QStringLiteral("192.168.0.21"));
        EXPECT_EQ(d.SelectedLine, Zq85); // filling the field did not clear the choice
        EXPECT_EQ(d.ui->CBList->currentIndex(), 0);
        EXPECT_EQ(QApplication::focusWidget(), d.ui->OKBtn);
        // Requests made while the list was built and the line chosen are dropped here, so the
        // counts below hold only what OK sent.
        rig.Udp().Requests.clear();
        Click(d.ui->OKBtn);
    });
    // In these runs, 1 follows an accepted OK; 2 follows a cancel or a refused address.
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.boxes.empty());
    const TZQSelectDlg& dialog = rig.Dialog();
    EXPECT_EQ(dialog.GetTargetIP(), QStringLiteral("192.168.0.21"));
    EXPECT_EQ(dialog.GetModel(), QStringLiteral("ZQ85_00a3"));
    EXPECT_EQ(dialog.GetCodePage(), 936);
    EXPECT_TRUE(rig.Udp().RequestsOf("version").empty());
    const auto asked = rig.Udp().RequestsOf("codepage");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, Request::Send);
    EXPECT_EQ(asked[0].address, QStringLiteral("192.168.0.21"));
    EXPECT_EQ(asked[0].port, 2002);
    EXPECT_FALSE(asked[0].busyCursor); // the busy cursor is the version query's only
    EXPECT_EQ(asked[0].boundIP, QString());
}

TEST_F(ChoiceTest, ChosenOlderLineAsksNothing) {
    // A code page left over from an earlier run shows that picking an instrument that is not a
    // ZQ85 resets it to 0 rather than keeping it.
    rig.Dialog().TargetCodePage = 936; // from an earlier run
    const DialogRig::Run run = rig.RunModal(QString(), [&](TZQSelectDlg& d) {
        ChooseLine(d, 1);
        rig.Udp().Requests.clear();
        QTest::keyClick(d.ui->OKBtn, Qt::Key_Return); // the default button
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(rig.Udp().Requests.empty());
    EXPECT_EQ(rig.Dialog().GetTargetIP(), QStringLiteral("192.168.0.22"));
    EXPECT_EQ(rig.Dialog().GetCodePage(), 0);
}

TEST_F(ChoiceTest, TypingAfterAChoiceClearsItAndOkQueriesTheField) {
    const DialogRig::Run run = rig.RunModal(QString(), [&](TZQSelectDlg& d) {
        ChooseLine(d, 1);
        ASSERT_EQ(d.SelectedLine, Old);
        d.ui->IPadrs->setFocus();
        QTest::keyClick(d.ui->IPadrs, Qt::Key_End);
        QTest::keyClick(d.ui->IPadrs, Qt::Key_Backspace);
        QTest::keyClicks(d.ui->IPadrs, QStringLiteral("1"));
        EXPECT_EQ(d.ui->IPadrs->text(), QStringLiteral("192.168.0.21"));
        EXPECT_EQ(d.ui->CBList->currentIndex(), -1);
        EXPECT_EQ(d.SelectedLine, QString());
        rig.Udp().Requests.clear();
        QTest::keyClick(d.ui->IPadrs, Qt::Key_Return); // Enter in the field presses OK
    });
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(rig.Dialog().SelectedLine, Zq85);
    const auto asked = rig.Udp().RequestsOf("version");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].address, QStringLiteral("192.168.0.21"));
    EXPECT_TRUE(asked[0].busyCursor);
    EXPECT_EQ(rig.Udp().RequestsOf("codepage").size(), 1u);
    // The busy cursor set for the version query is removed again once the query ends.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A second run given the line's own address keeps SelectedLine while showing no list choice, and a
// cancel does not clear it. A run given another address clears it even though that run is
// cancelled.
TEST_F(ChoiceTest, ExecuteWithTheSameAddressKeepsTheChoice) {
    rig.RunModal(QString(), [&](TZQSelectDlg& d) {
        ChooseLine(d, 1);
        Click(d.ui->OKBtn);
    });
    ASSERT_EQ(rig.Dialog().SelectedLine, Old);

    const DialogRig::Run same = rig.RunModal(rig.Dialog().GetTargetIP(), [&](TZQSelectDlg& d) {
        EXPECT_EQ(d.SelectedLine, Old);
        EXPECT_EQ(d.ui->CBList->currentIndex(), -1);
    });
    EXPECT_EQ(same.result, 2);
    EXPECT_EQ(rig.Dialog().SelectedLine, Old);

    const DialogRig::Run other = rig.RunModal(
        QStringLiteral("10.0.0.1"), [&](TZQSelectDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(other.result, 2);
    EXPECT_FALSE(other.stayedOpen);
    EXPECT_EQ(rig.Dialog().SelectedLine, QString());
}

// Rescanning rebuilds the list and drops its current index. The field and SelectedLine stay as the
// earlier choice left them.
TEST_F(ChoiceTest, RescanClearsTheChoiceAndKeepsTheField) {
    rig.RunModal(QString(), [&](TZQSelectDlg& d) {
        ChooseLine(d, 0);
        Click(d.ui->ReScanBtn);
        EXPECT_EQ(d.ui->CBList->currentIndex(), -1);
        EXPECT_EQ(d.ui->IPadrs->text(), QStringLiteral("192.168.0.21"));
        EXPECT_EQ(d.SelectedLine, Zq85);
        EXPECT_EQ(rig.Lines(), (QStringList{Zq85, Old}));
    });
}

TEST_F(ChoiceTest, CloseBoxCancels) {
    const DialogRig::Run run = rig.RunModal(QString(), [](TZQSelectDlg& d) { d.close(); });
    EXPECT_EQ(run.result, 2);
    EXPECT_FALSE(run.stayedOpen);
}

// An empty field is not refused before sending: the version query goes to the empty address twice
// (no answer) before the box appears. The dialog stays open with a single button.
TEST_F(ChoiceTest, EmptyFieldIsQueriedThenReportedWithTheNoAddressText) {
    rig.Dialog().SelectedLine = Old; // from an earlier run
    const DialogRig::Run run = rig.RunModal(QString(), [&](TZQSelectDlg& d) {
        rig.Udp().Requests.clear();
        Click(d.ui->OKBtn);
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_EQ(run.result, 2);
    EXPECT_TRUE(run.stayedOpen);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(run.boxes[0].caption, QStringLiteral("エラー"));
    EXPECT_EQ(run.boxes[0].text, NoIPText);
    EXPECT_EQ(run.boxButtons, std::vector<int>{1});
    const auto asked = rig.Udp().RequestsOf("version");
    ASSERT_EQ(asked.size(), 2u); // no answer: sent twice
    EXPECT_TRUE(asked[0].busyCursor && asked[1].busyCursor);
    EXPECT_EQ(asked[0].address, QString());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// --- A typed address ----------------------------------------------------------------------

enum class Outcome { Line, NoTarget };

// One typed-address case: what the fake instrument replies and from where, the ARP answer, and the
// expected outcome. The line has fixed columns: the version is padded to 11 characters and the
// model to 12, so "1.05" is followed by 7 blanks.
struct QueryCase {
    const char* name;
    const char* typed;
    const char* reply;    // nullptr: silence
    const char* sender;   // of the reply
    const char* hardware; // ARP answer for the typed address, "" for none
    Outcome outcome;
    const char* line; // the line of SelectedLine
    bool codePageAsked;
};

// The text must hold six hex fields separated by '-'. It is parsed only for rows whose hardware
// text is not empty.
HardwareAddress ParseHardware(const char* text) {
    HardwareAddress bytes{};
    const QStringList parts = QString::fromLatin1(text).split(QLatin1Char('-'));
    for (int i = 0; i < 6; ++i) {
        bytes[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(parts[i].toUInt(nullptr, 16));
    }
    return bytes;
}

// "ZQ62 1.10\r\n" shows a blank also separates the tag from the version and trailing line ends are
// dropped. An echo of "version" counts as an older instrument. A ZQ85 family address with silence
// counts as no instrument.
const QueryCase Queries[] = {
    {"Zq85ReplyWithArpAnswer", "192.168.0.21", "ZQ85,1.05", "192.168.0.21", "0A-6C-3D-00-00-A3",
     Outcome::Line, "1.05       ZQ85_00a3   192.168.0.21", true},
    {"Zq85ReplyWithoutArpAnswer", "192.168.0.21", "ZQ85,1.05", "192.168.0.21", "", Outcome::Line,
     "1.05       ZQ85_xxxx   192.168.0.21", true},
    {"TrailingBlanksChangeNothing", "192.168.0.21", "ZQ62 1.10\r\n", "192.168.0.21",
     "0A-52-E7-03-01-02", Outcome::Line, "1.10       ZQ62_0102   192.168.0.21", false},
    {"EchoOfTheRequestIsAnOlderInstrument", "192.168.0.22", "version", "192.168.0.22",
     "0A-52-E7-01-00-10", Outcome::Line, "OldModel   ZQ40_0010   192.168.0.22", false},
    {"SilenceWithoutArpIsAnOlderInstrument", "10.1.2.3", nullptr, "", "", Outcome::Line,
     "OldModel   ZQ40_xxxx   10.1.2.3", false},
    {"SilenceWithFamilyArpIsAnOlderInstrument", "192.168.0.30", nullptr, "", "0A-52-E7-03-01-02",
     Outcome::Line, "OldModel   ZQ40_0102   192.168.0.30", false},
    {"SilenceWithOtherArpIsNoInstrument", "192.168.0.30", nullptr, "", "02-00-00-00-00-01",
     Outcome::NoTarget, nullptr, false},
    {"SilenceWithZq85FamilyArpIsNoInstrument", "192.168.0.30", nullptr, "", "0A-6C-3D-00-00-A3",
     Outcome::NoTarget, nullptr, false},
    {"TagAloneIsNoInstrument", "192.168.0.21", "ZQ85", "192.168.0.21", "0A-6C-3D-00-00-A3",
     Outcome::NoTarget, nullptr, false},
    {"EmptyVersionIsNoInstrument", "192.168.0.21", "ZQ85,,1.05", "192.168.0.21", "",
     Outcome::NoTarget, nullptr, false},
    // The first datagram is the reply; the serial and the code page go by the typed address.
    {"BroadcastAddressTakesTheFirstSender", "192.168.0.255", "ZQ85,2.00", "192.168.0.44", "",
     Outcome::Line, "2.00       ZQ85_xxxx   192.168.0.44", true},
};

class QueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryTest, OkConfirmsOrRefusesTheTypedAddress) {
    const QueryCase& row = GetParam();
    DialogRig rig;
    rig.Make();
    const QString typed = QString::fromLatin1(row.typed);
    // With no ARP answer the model ends in "_xxxx" instead of the hardware digits.
    if (*row.hardware != '\0') {
        rig.services.AnswerArp(Ip(typed), ParseHardware(row.hardware));
    }
    const QString sender = QString::fromLatin1(row.sender);
    // Replies are queued only after a request is seen, so nothing waits in the socket to be
    // drained first. The code page answer is always 949, so the code page is 949 exactly when it
    // was asked.
    rig.Udp().Responders.push_back([&](const Request& request) {
        if (request.bytes == "version" && row.reply != nullptr) {
            rig.Udp().Waiting.push_back({QByteArray(row.reply), sender});
        }
        if (request.bytes == "codepage") {
            rig.Udp().Waiting.push_back({QByteArray("949"), sender});
        }
    });
    // A stale value shows whether the run replaces SelectedLine or empties it.
    rig.Dialog().SelectedLine = QStringLiteral("before");
    rig.Udp().Requests.clear();

    const DialogRig::Run run = rig.RunModal(QString(), [&](TZQSelectDlg& d) {
        QTest::keyClicks(d.ui->IPadrs, typed);
        Click(d.ui->OKBtn);
    });

    TZQSelectDlg& dialog = rig.Dialog();
    const auto codePage = rig.Udp().RequestsOf("codepage");
    if (row.outcome == Outcome::Line) {
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.boxes.empty());
        EXPECT_EQ(dialog.SelectedLine, QString::fromLatin1(row.line));
        EXPECT_FALSE(dialog.GetTargetIP().isEmpty());
    } else {
        EXPECT_EQ(run.result, 2);
        EXPECT_TRUE(run.stayedOpen);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_EQ(run.boxes[0].text, NoTargetText);
        EXPECT_EQ(dialog.SelectedLine, QString()); // emptied by the typing, not by the query
    }
    EXPECT_EQ(dialog.ui->CBList->currentIndex(), -1);
    // The code page must be asked only for rows that end in a ZQ85 line. Otherwise it stays 0.
    EXPECT_EQ(!codePage.empty(), row.codePageAsked);
    EXPECT_EQ(dialog.GetCodePage(), row.codePageAsked ? 949 : 0);
    for (const Request& request : codePage) {
        EXPECT_EQ(request.address, typed);
    }
    // Only the typed address is asked for by ARP.
    EXPECT_EQ(rig.services.ArpRequests(), std::vector<QString>{typed});
    // Even for the broadcast row, every version request goes to the typed address on port 2002.
    for (const Request& request : rig.Udp().RequestsOf("version")) {
        EXPECT_EQ(request.kind, Request::Send);
        EXPECT_EQ(request.address, typed);
        EXPECT_EQ(request.port, 2002);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, QueryTest, ::testing::ValuesIn(Queries), CaseName{});

// Silence: a drain of 100 ms, 1000 ms for the reply, another drain, the request again and
// 2500 ms. What waited in the socket before is drained, never taken as the reply.
TEST(Exchange, DrainsSendsAndWaitsTwice) {
    // The datagram queued before the query, from another sender, is drained by the first 100 ms
    // receive, and the second 100 ms receive finds the socket empty. The result is the
    // older-instrument line, not "9.99".
    DialogRig rig;
    rig.Make();
    rig.Udp().Receives.clear();
    rig.Udp().Requests.clear();
    rig.Udp().Waiting.push_back({QByteArray("ZQ85,9.99"), QStringLiteral("10.9.9.9")});
    EXPECT_EQ(rig.Dialog().QueryVersion(QStringLiteral("10.1.2.3")),
              L("OldModel", "ZQ40_xxxx", "10.1.2.3"));
    std::vector<int> waits;
    for (const Receive& receive : rig.Udp().Receives) {
        waits.push_back(receive.timeoutMs);
    }
    EXPECT_EQ(waits, (std::vector<int>{100, 100, 1000, 100, 2500}));
    ASSERT_EQ(rig.Udp().Requests.size(), 2u);
    // The request is sent at the moment the following receive starts, so the 1000 ms and 2500 ms
    // waits both run from their send.
    EXPECT_EQ(rig.Udp().Requests[0].at, rig.Udp().Receives[2].at);
    EXPECT_EQ(rig.Udp().Requests[1].at, rig.Udp().Receives[4].at);
    EXPECT_EQ(rig.Udp().Host(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(rig.Udp().Port(), 2002);
}

// A datagram arrives every 9 ms, so a drain that waits for a pause would never end. The request
// must go out exactly 500 ms after the start.
TEST(Exchange, DrainOfASenderThatNeverPausesEndsAfter500ms) {
    DialogRig rig;
    rig.Make();
    const long long start = rig.clock.Elapsed();
    rig.Udp().Requests.clear();
    rig.Udp().Receives.clear();
    rig.Udp().Flood = [] {
        return std::optional<Datagram>(
            {QByteArray("ZQ85,1.05"), QStringLiteral("10.1.2.3"), 2002, Milliseconds(9)});
    };
    EXPECT_EQ(rig.Dialog().QueryVersion(QStringLiteral("10.1.2.3")),
              L("1.05", "ZQ85_xxxx", "10.1.2.3"));
    ASSERT_EQ(rig.Udp().Requests.size(), 1u);
    EXPECT_EQ(rig.Udp().Requests[0].at, start + 500);
    // No receive that began during the drain may wait past the 500 ms limit.
    for (const Receive& receive : rig.Udp().Receives) {
        if (receive.at < start + 500) {
            EXPECT_LE(receive.at + receive.timeoutMs, start + 500);
        }
    }
}

// A failing send gives an empty line and code page 0 rather than leaving the exception to the
// caller.
TEST(Exchange, SocketErrorIsNoInstrumentAndNoCodePage) {
    DialogRig rig;
    rig.Make();
    rig.Udp().Before = [](const std::string& operation) {
        if (operation == "send") {
            throw UdpError("cannot resolve");
        }
    };
    EXPECT_EQ(rig.Dialog().QueryVersion(QStringLiteral("no.such.host")), QString());
    EXPECT_EQ(rig.Dialog().QueryCodePage(QStringLiteral("no.such.host")), 0);
}

// --- Code pages -------------------------------------------------------------------------------

struct CodePageCase {
    // One code page reply and the value expected from it.
    const char* name;
    QByteArray reply; // empty: silence
    bool secondWait;  // the reply comes only to the second request
    std::uint16_t codePage;
};

// Leading blanks and a trailing line end are accepted. Any other tail, non-digits, or a number
// that does not fit 16 bits (65536) gives 0. Silence also gives 0.
const CodePageCase CodePages[] = {
    {"Chinese", "936", false, 936},
    {"KoreanWithLineEnd", "949\r\n", false, 949},
    {"LeadingBlanks", "  936", false, 936},
    {"NotANumber", "abc", false, 0},
    {"NumberWithTail", "936x", false, 0},
    {"Low16Bits", "65536", false, 0},
    {"AnswerToTheSecondRequest", "932", true, 932},
    {"Silence", "", false, 0},
};

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTest, ChosenZq85AsksForItsCodePage) {
    const CodePageCase& row = GetParam();
    DialogRig rig;
    rig.AddInstrument("192.168.0.21", FamilyHardware(0x00, 0xA3), "ZQ85,1.05");
    int asked = 0;
    // The counter answers only from the second code page request on when secondWait is set. This
    // checks that the code page exchange, like the version one, sends its request twice.
    rig.Udp().Responders.push_back([&](const Request& request) {
        if (request.bytes == "codepage" && !row.reply.isEmpty() &&
            ++asked > (row.secondWait ? 1 : 0)) {
            rig.Udp().Waiting.push_back({row.reply, QStringLiteral("192.168.0.21")});
        }
    });
    rig.Make();
    const DialogRig::Run run = rig.RunModal(QString(), [&](TZQSelectDlg& d) {
        ChooseLine(d, 0);
        Click(d.ui->OKBtn);
    });
    EXPECT_EQ(run.result, 1);
    // Both the accepted answers and the refused ones leave the run accepted, since an OK on a
    // chosen ZQ85 line succeeds whatever the code page turns out to be.
    EXPECT_EQ(rig.Dialog().GetCodePage(), row.codePage);
}

INSTANTIATE_TEST_SUITE_P(Rows, CodePageTest, ::testing::ValuesIn(CodePages), CaseName{});

} // namespace
} // namespace pondrel::testing
