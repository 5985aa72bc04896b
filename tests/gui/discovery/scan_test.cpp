// The discovery scan: the bound address, the replies it lists and in which order, the zone
// filter, its failures and its bounds.

#include "tests/support/candidate_line.h"
#include "tests/support/case_name.h"
#include "tests/support/qt/dialog_rig.h"

#include <gtest/gtest.h>

#include <QAccessible>

namespace pondrel::testing {
namespace {

// The instruments' hardware: all but .99 answer ARP.
void AddHardware(FakeNetworkServices& services) {
    services.AnswerArp(Ip("192.168.0.21"), FamilyHardware(0x01, 0x2C));
    services.AnswerArp(Ip("192.168.0.22"), FamilyHardware(0x00, 0xA3));
    services.AnswerArp(Ip("192.168.0.7"), FamilyHardware(0x00, 0x07));
    services.AnswerArp(Ip("10.1.2.3"), FamilyHardware(0x01, 0x02));
    services.AnswerArp(Ip("192.168.5.20"), FamilyHardware(0x05, 0x20));
    services.AnswerArp(Ip("192.168.6.20"), FamilyHardware(0x06, 0x20));
}

// Every datagram in `answers` arrives after each broadcast.
void AnswerBroadcasts(DialogRig& rig, std::vector<Datagram> answers) {
    // The lambda holds the rig by reference and its own copy of `answers`. Every broadcast request
    // queues the same datagrams again, so a rescan sees exactly what the first scan saw. Requests
    // of any other kind add nothing. The rig must outlive the responder.
    rig.Udp().Responders.push_back([&rig, answers](const Request& request) {
        if (request.kind == Request::Broadcast) {
            rig.Udp().Waiting.insert(rig.Udp().Waiting.end(), answers.begin(), answers.end());
        }
    });
}

// Port 2002 is the port the broadcast goes to. `delayMs` is the silence before the datagram
// arrives: 199 ms still falls inside the 200 ms wait, and 201 ms does not.
Datagram From(const char* sender, QByteArray bytes, int delayMs = 1) {
    return {std::move(bytes), QString::fromLatin1(sender), 2002, Milliseconds(delayMs)};
}

// `answers` arrive in the order given. `lines` is the list expected after the scan, already in the
// dialog's sort order and not in arrival order.
struct ScanCase {
    const char* name;
    std::vector<Datagram> answers;
    QStringList lines;
};

// A reply of the form "TAG,VERSION" is split into family and version. A datagram holding just
// "version", the request's own text, is listed as "OldModel" with the ZQ40 family. Replies a row
// expects to drop are skipped without ending the collection, while a blanks-only datagram ends it
// and even later replies are lost.
const ScanCase Scans[] = {
    {"ReplyAndEchoOfTheRequest",
     {From("192.168.0.22", WireBytes("version")), From("192.168.0.21", WireBytes("ZQ85,2.10"))},
     {L("2.10", "ZQ85_012c", "192.168.0.21"), L("OldModel", "ZQ40_00a3", "192.168.0.22")}},
    {"SortedByFirstCharacterThenFourthThenThirdOctet",
     {From("10.1.2.3", WireBytes("version")), From("192.168.0.21", WireBytes("ZQ85,1.05")),
      From("192.168.0.7", WireBytes("ZQ62,1.05"))},
     {L("1.05", "ZQ62_0007", "192.168.0.7"), L("1.05", "ZQ85_012c", "192.168.0.21"),
      L("OldModel", "ZQ40_0102", "10.1.2.3")}},
    {"TrailingLineFeedAndNulChangeNothing",
     {From("192.168.0.21", WireBytes("ZQ85,1.05\n\0", 11))},
     {L("1.05", "ZQ85_012c", "192.168.0.21")}},
    {"TabBlankAndSpacedCommaSeparateLikeTheComma",
     {From("192.168.0.21", WireBytes("ZQ85\t1.05")), From("192.168.0.22", WireBytes("ZQ85 1.05")),
      From("192.168.0.7", WireBytes("ZQ85 , 1.05"))},
     {L("1.05", "ZQ85_0007", "192.168.0.7"), L("1.05", "ZQ85_012c", "192.168.0.21"),
      L("1.05", "ZQ85_00a3", "192.168.0.22")}},
    {"OtherFamiliesAndLowerCaseAndLeadingBlankAreDropped",
     {From("192.168.0.22", WireBytes("zq85,1.05")), From("192.168.0.7", WireBytes(" ZQ85,1.05")),
      From("10.1.2.3", WireBytes("XY12,1.0")), From("192.168.0.21", WireBytes("ZQ85,1.05"))},
     {L("1.05", "ZQ85_012c", "192.168.0.21")}},
    {"SenderWithoutArpAnswerIsDropped",
     {From("192.168.0.99", WireBytes("ZQ85,1.05")), From("192.168.0.21", WireBytes("ZQ85,1.06"))},
     {L("1.06", "ZQ85_012c", "192.168.0.21")}},
    {"InstrumentAnsweringTwiceIsListedTwice",
     {From("192.168.0.21", WireBytes("ZQ85,1.05")), From("192.168.0.21", WireBytes("ZQ85,1.05"))},
     {L("1.05", "ZQ85_012c", "192.168.0.21"), L("1.05", "ZQ85_012c", "192.168.0.21")}},
    // One stray datagram neither ends the collection nor makes a line without a sort key.
    {"TagAloneDoesNotHideLaterInstruments",
     {From("192.168.0.22", WireBytes("ZQ85")), From("192.168.0.21", WireBytes("ZQ85,1.05")),
      From("192.168.0.7", WireBytes("ZQ62,1.01"))},
     {L("1.01", "ZQ62_0007", "192.168.0.7"), L("1.05", "ZQ85_012c", "192.168.0.21")}},
    {"EmptyOrQuotedVersionIsDropped",
     {From("192.168.0.22", WireBytes("ZQ85,,1.05")), From("192.168.0.7", WireBytes("ZQ85,\"\"")),
      From("192.168.0.21", WireBytes("ZQ85,1.05"))},
     {L("1.05", "ZQ85_012c", "192.168.0.21")}},
    {"BlanksOnlyEndTheCollection",
     {From("192.168.0.22", WireBytes(" \t \r\n")), From("192.168.0.21", WireBytes("ZQ85,1.05"))},
     {}},
    {"ReplyWithin200msIsListed",
     {From("192.168.0.21", WireBytes("ZQ85,1.05"), 199),
      From("192.168.0.22", WireBytes("version"), 199)},
     {L("1.05", "ZQ85_012c", "192.168.0.21"), L("OldModel", "ZQ40_00a3", "192.168.0.22")}},
    {"SilenceOf200msEndsTheCollection",
     {From("192.168.0.21", WireBytes("ZQ85,1.05")),
      From("192.168.0.22", WireBytes("version"), 201)},
     {L("1.05", "ZQ85_012c", "192.168.0.21")}},
    {"ReplyIsReadAsCodePage932",
     {From("192.168.0.21", WireBytes("ZQ85,\x82\xa0\x82\xa2"))},
     {L("\xe3\x81\x82\xe3\x81\x84", "ZQ85_012c", "192.168.0.21")}},
    {"NoAnswerGivesAnEmptyList", {}, {}},
};

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

// Each row is run twice: once by the scan made while the dialog is built, and once by a rescan
// against the same responder.
TEST_P(ScanTest, ListsTheLinesOfTheInstruments) {
    DialogRig rig;
    AddHardware(rig.services);
    AnswerBroadcasts(rig, GetParam().answers);
    // Building the dialog already runs one scan, so the lines can be checked with no button
    // pressed.
    TZQSelectDlg& dialog = rig.Make();
    EXPECT_EQ(rig.Lines(), GetParam().lines);
    // A scan leaves no line chosen, even when the list is not empty.
    EXPECT_EQ(dialog.ui->CBList->currentIndex(), -1);
    // The same answers to a rescan give the same list.
    dialog.ReScanBtnClick();
    EXPECT_EQ(rig.Lines(), GetParam().lines);
}

// CaseName gives each instantiation the row's `name`, so a failing row can be told apart.
INSTANTIATE_TEST_SUITE_P(Rows, ScanTest, ::testing::ValuesIn(Scans), CaseName{});

TEST(Scan, FlushesThenBroadcastsVersionThenCollects) {
    DialogRig rig;
    AddHardware(rig.services);
    // Left in the socket from before: discarded.
    rig.Udp().Waiting.push_back(From("192.168.0.22", WireBytes("ZQ85,9.99")));
    rig.Udp().Waiting.push_back(From("192.168.0.7", WireBytes("ZQ85,9.98")));
    // Only the datagram queued by the broadcast should reach the list.
    AnswerBroadcasts(rig, {From("192.168.0.21", WireBytes("ZQ85,1.05"))});
    rig.Make();

    EXPECT_EQ(rig.Lines(), QStringList{L("1.05", "ZQ85_012c", "192.168.0.21")});
    const FakeUdpClient& udp = rig.Udp();
    // One scan sends exactly one request. There is no retry and no second broadcast.
    ASSERT_EQ(udp.Requests.size(), 1u);
    EXPECT_EQ(udp.Requests[0].kind, Request::Broadcast);
    EXPECT_EQ(udp.Requests[0].bytes, QByteArray("version")); // nothing added
    EXPECT_EQ(udp.Requests[0].port, 2002);
    // An empty address is how the fake records a broadcast to 255.255.255.255. The socket must
    // also have broadcasting switched on.
    EXPECT_EQ(udp.Requests[0].address, QString()); // 255.255.255.255
    EXPECT_TRUE(udp.BroadcastEnabled());
    // Two datagrams and the empty receive that ends the flush, then the reply and 200 ms.
    ASSERT_EQ(udp.Receives.size(), 5u);
    // Receives 0 to 2 are the flush: two stale datagrams, then the empty receive that ends it.
    // Each waits at most 50 ms, asks for no sender and happens no later than the broadcast.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(udp.Receives[i].timeoutMs, 50);
        EXPECT_FALSE(udp.Receives[i].withSender);
        EXPECT_LE(udp.Receives[i].at, udp.Requests[0].at);
    }
    // Receive 3 gets the reply and receive 4 waits the full 200 ms without a datagram, which ends
    // the collection. Both ask for the sender, because the line needs its address.
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(udp.Receives[i].timeoutMs, 200);
        EXPECT_TRUE(udp.Receives[i].withSender);
    }
    // Flushed datagrams are never looked up. Only the collected sender goes to ARP.
    EXPECT_EQ(rig.services.ArpRequests(), std::vector<QString>{QStringLiteral("192.168.0.21")});
}

// The cached neighbour row for .21 has other hardware bytes. The scan must delete it and ask ARP,
// so the line shows 012c from the ARP answer, not bytes taken from the cache.
TEST(Scan, ArpRequestReplacesACachedEntry) {
    DialogRig rig;
    AddHardware(rig.services);
    NeighbourRow cached;
    cached.address = InetAddr(QStringLiteral("192.168.0.21"));
    cached.hardwareAddress = {0x0A, 0x52, 0xE7, 0x03, 0x7F, 0x7F};
    rig.services.neighbours->push_back(cached);
    AnswerBroadcasts(rig, {From("192.168.0.21", WireBytes("ZQ85,1.05"))});
    rig.Make();
    EXPECT_TRUE(rig.services.neighbours->empty());
    EXPECT_EQ(rig.Lines(), QStringList{L("1.05", "ZQ85_012c", "192.168.0.21")});
}

// --- The bound address -------------------------------------------------------------------

struct BindCase {
    // The local addresses in table order. The order decides which match wins.
    const char* name;
    std::vector<const char*> addresses; // empty: the table cannot be read
    const char* bound;
};

const BindCase Binds[] = {
    {"TwoLinesBindNothing", {"127.0.0.1", "192.168.0.7"}, ""},
    {"First172_20Wins", {"127.0.0.1", "10.1.2.3", "172.20.5.6", "192.168.0.9"}, "172.20.5.6"},
    {"OtherThirdOctetIsNo192_168_0",
     {"127.0.0.1", "10.1.2.3", "192.168.10.5", "192.168.0.9"},
     "192.168.0.9"},
    {"First192_168_0Wins", {"127.0.0.1", "192.168.0.9", "172.20.1.1"}, "192.168.0.9"},
    {"PrefixIsPlainText", {"127.0.0.1", "10.172.20.1", "1.192.168.0"}, ""},
    {"NoMatchBindsNothing", {"127.0.0.1", "10.1.2.3", "172.21.0.1"}, ""},
    {"UnreadableTableBindsNothing", {}, ""},
};

class BindTest : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindTest, ChoosesTheBoundAddressOnce) {
    const BindCase& row = GetParam();
    DialogRig rig;
    // Resetting the address table makes it unreadable. The dialog must then bind nothing and still
    // build.
    if (row.addresses.empty()) {
        rig.services.addresses.reset();
    }
    for (const char* address : row.addresses) {
        rig.services.AddAddress(address);
    }
    TZQSelectDlg& dialog = rig.Make();
    const QString bound = QString::fromLatin1(row.bound);

    EXPECT_EQ(dialog.BoundAddr, bound);
    // The bound address is chosen during construction, and the address list is left empty
    // afterwards.
    EXPECT_TRUE(dialog.AddrList.isEmpty());
    // The label is shown only when an address is bound, and then it reads "BoundIP = " followed by
    // that address.
    EXPECT_EQ(dialog.ui->LBoundIP->isHidden(), bound.isEmpty());
    if (!bound.isEmpty()) {
        EXPECT_EQ(dialog.ui->LBoundIP->text(), QStringLiteral("BoundIP = ") + bound);
    }

    // Each scan binds to it while it broadcasts and collects, and unbinds at the end.
    dialog.ReScanBtnClick();
    const auto& udp = rig.Udp();
    // Two broadcasts: one made during construction and one made by the rescan. Each must go out
    // from the chosen address.
    ASSERT_EQ(udp.Requests.size(), 2u);
    for (const Request& request : udp.Requests) {
        EXPECT_EQ(request.boundIP, bound);
    }
    // After a scan the socket is unbound again but still open.
    EXPECT_EQ(udp.BoundIP(), QString());
    EXPECT_TRUE(udp.Active());
    const std::string b = "bind " + bound.toStdString();
    // With an address, every scan runs: bind to it, open, then after collecting close, unbind,
    // open. Construction starts with the bind, and the rescan first closes the socket left open.
    // With nothing bound, only the first open is logged, because no bind ever happens.
    const std::vector<std::string> bindings =
        bound.isEmpty() ? std::vector<std::string>{"open"}
                        : std::vector<std::string>{b, "open", "close", "bind ", "open", "close",
                                                   b, "open", "close", "bind ", "open"};
    EXPECT_EQ(udp.Binding, bindings);
}

INSTANTIATE_TEST_SUITE_P(Rows, BindTest, ::testing::ValuesIn(Binds), CaseName{});

// --- Zones ----------------------------------------------------------------------------------

void SetZone(TZQSelectDlg& dialog, const char* zone) {
    // Ctrl+A selects the field's whole text, so the typed characters replace it instead of being
    // added to it.
    QSpinBox* field = dialog.ui->SEReqZone;
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QString::fromLatin1(zone));
}

TEST(Zone, InZoneModeAScanKeepsTheZoneOfTheField) {
    DialogRig rig;
    AddHardware(rig.services);
    AnswerBroadcasts(rig, {From("192.168.5.20", WireBytes("ZQ85,1.05")),
                           From("192.168.6.20", WireBytes("ZQ85,1.05"))});
    const QStringList both{L("1.05", "ZQ85_0520", "192.168.5.20"),
                           L("1.05", "ZQ85_0620", "192.168.6.20")};
    // The true argument turns on zone mode, which shows the zone field and filters by it.
    rig.Make(true);
    EXPECT_EQ(rig.Lines(), both); // the first scan lists every zone

    // RunModal shows the dialog modally and runs the lambda while it is open.
    rig.RunModal(QString(), [&](TZQSelectDlg& dialog) {
        EXPECT_TRUE(dialog.ui->LZone->isVisible());
        EXPECT_TRUE(dialog.ui->SEReqZone->isVisible());
        SetZone(dialog, "5");
        Click(dialog.ui->ReScanBtn); // the field takes the typed number as it loses the focus
        EXPECT_EQ(rig.Lines(), QStringList{L("1.05", "ZQ85_0520", "192.168.5.20")});
        // The reply outside the zone was asked for by ARP all the same.
        EXPECT_EQ(std::ranges::count(rig.services.ArpRequests(), QStringLiteral("192.168.6.20")),
                  2);
        // Zone 0 turns the filter off, so both instruments come back.
        SetZone(dialog, "0");
        Click(dialog.ui->ReScanBtn);
        EXPECT_EQ(rig.Lines(), both);
        SetZone(dialog, "5");
        Click(dialog.ui->ReScanBtn);
        // A field left without a number reads as 0 once it loses the focus.
        dialog.ui->SEReqZone->setFocus();
        QTest::keyClick(dialog.ui->SEReqZone, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog.ui->SEReqZone, Qt::Key_Delete);
        Click(dialog.ui->ReScanBtn);
        EXPECT_EQ(dialog.ui->SEReqZone->value(), 0);
        EXPECT_EQ(rig.Lines(), both);
        SetZone(dialog, "6");
        Click(dialog.ui->ReScanBtn);
        EXPECT_EQ(rig.Lines(), QStringList{L("1.05", "ZQ85_0620", "192.168.6.20")});
    });
    // The zone stays from one showing to the next.
    rig.RunModal(QString(), [&](TZQSelectDlg& dialog) {
        EXPECT_EQ(dialog.ui->SEReqZone->value(), 6);
        Click(dialog.ui->ReScanBtn);
        EXPECT_EQ(rig.Lines(), QStringList{L("1.05", "ZQ85_0620", "192.168.6.20")});
    });
}

TEST(Zone, OutsideZoneModeNothingIsFilteredAndTheFieldReadsZero) {
    DialogRig rig;
    AddHardware(rig.services);
    AnswerBroadcasts(rig, {From("192.168.5.20", WireBytes("ZQ85,1.05")),
                           From("192.168.6.20", WireBytes("ZQ85,1.05"))});
    TZQSelectDlg& dialog = rig.Make(false);
    // The value is set directly, without the keyboard, yet the rescan still lists both zones.
    dialog.ui->SEReqZone->setValue(5);
    dialog.ReScanBtnClick();
    EXPECT_EQ(rig.Lines().size(), 2);
    rig.RunModal(QString(), [&](TZQSelectDlg& shown) {
        EXPECT_FALSE(shown.ui->LZone->isVisible());
        EXPECT_FALSE(shown.ui->SEReqZone->isVisible());
        // The hidden field reads 0 once the dialog is shown, whatever value was set before.
        EXPECT_EQ(shown.ui->SEReqZone->value(), 0);
    });
}

// What is typed into the zone field is kept as it stands and brought into the range when the
// field loses the focus, as it does when the rescan button is clicked. Instruments wait in zones
// 5, 25, 30 and 255, so that a refused keystroke (30 left of 300, 5 of -5) lists another zone.
struct TypedZoneCase {
    // Rows compare text before and after the focus leaves, as well as the zones that get listed.
    const char* name;
    const char* typed;      // into the emptied field
    const char* kept;       // what the field holds until it lets go of the text
    const char* shown;      // once the rescan button is clicked
    std::vector<int> zones; // the zones of the lines listed; all four for zone 0
};

// Zone 0 has no instrument, so a row that ends at 0 lists all four zones through the filter being
// off.
const std::vector<int> AllZones{5, 25, 30, 255};

// "99999999999" is larger than a 32-bit int, yet it still comes to 255. In "2x 5" the field
// refuses the letter and the blank, so it holds "25". Signs stay in the text while it is typed,
// and a text that reads as no number becomes 0.
const TypedZoneCase TypedZones[] = {
    {"AboveTheRangeComesToItsTop", "300", "300", "255", {255}},
    {"OneAboveTheTop", "256", "256", "255", {255}},
    {"FarAboveTheTopOfAnyNumber", "99999999999", "99999999999", "255", {255}},
    {"TheTopItself", "255", "255", "255", {255}},
    {"LeadingZerosAreDropped", "0030", "0030", "30", {30}},
    {"PlusSign", "+25", "+25", "25", {25}},
    {"NegativeComesToZero", "-5", "-5", "0", AllZones},
    {"EmptyFieldReadsZero", "", "", "0", AllZones},
    {"SignAloneIsNoNumberAndReadsZero", "-", "-", "0", AllZones},
    {"SignInsideIsNoNumberAndReadsZero", "2-5", "2-5", "0", AllZones},
    {"LettersAndBlanksAreNotTaken", "2x 5", "25", "25", {25}},
};

// An instrument at 192.168.ZONE.20 in each zone, its serial the zone.
void AddZonedInstruments(DialogRig& rig) {
    // Every instrument has a different third octet and the same fourth octet, so only the zone
    // tells them apart.
    std::vector<Datagram> answers;
    for (const int zone : AllZones) {
        const QString address = QStringLiteral("192.168.%1.20").arg(zone);
        // The last hardware byte is the zone, so the serial part of the tag is the zone in hex.
        rig.services.AnswerArp(Ip(address), FamilyHardware(0x00, static_cast<std::uint8_t>(zone)));
        // Every zone gives the same reply. Only the sender address and the hardware bytes differ.
        answers.push_back({WireBytes("ZQ85,1.05"), address});
    }
    AnswerBroadcasts(rig, std::move(answers));
}

// The lines of those instruments, zones in rising order (as the sort puts them: the fourth
// octets are equal).
QStringList ZonedLines(const std::vector<int>& zones) {
    QStringList lines;
    for (const int zone : zones) {
        // The zone becomes lower-case hex padded to four digits. For example, 255 gives "ff", then
        // "00ff", then "ZQ85_00ff", and 30 gives "ZQ85_001e".
        const QByteArray tag = "ZQ85_" + QByteArray::number(zone, 16).rightJustified(4, '0');
        const QByteArray address = "192.168." + QByteArray::number(zone) + ".20";
        lines.append(L("1.05", tag.constData(), address.constData()));
    }
    return lines;
}

// Empties the field with the keyboard, then types the text.
void TypeZone(TZQSelectDlg& dialog, const char* text) {
    SpinEdit* field = dialog.ui->SEReqZone;
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Delete after Ctrl+A empties the field first, so an empty `text` tests a truly empty field.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, QString::fromLatin1(text));
}

class TypedZoneTest : public ::testing::TestWithParam<TypedZoneCase> {};

TEST_P(TypedZoneTest, RescanTakesTheTypedZoneIntoTheRange) {
    const TypedZoneCase& row = GetParam();
    DialogRig rig;
    AddZonedInstruments(rig);
    rig.Make(true);
    rig.RunModal(QString(), [&](TZQSelectDlg& dialog) {
        const SpinEdit* field = dialog.ui->SEReqZone;
        TypeZone(dialog, row.typed);
        // Before the focus leaves, the field holds the accepted keystrokes unchanged, with no
        // range limits applied.
        EXPECT_EQ(field->text(), QString::fromLatin1(row.kept));
        // The click takes the focus from the field, which brings its text into the range before
        // the scan reads it.
        Click(dialog.ui->ReScanBtn);
        EXPECT_EQ(field->text(), QString::fromLatin1(row.shown));
        EXPECT_EQ(field->value(), QString::fromLatin1(row.shown).toInt());
        // The second "version" request proves the rescan ran and did not stop at the unfinished
        // text.
        EXPECT_EQ(rig.Udp().RequestsOf("version").size(), 2u); // the rescan ran
        EXPECT_EQ(rig.Lines(), ZonedLines(row.zones));
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, TypedZoneTest, ::testing::ValuesIn(TypedZones), CaseName{});

// The button's accessible press leaves the focus in the field, which has not taken the text yet:
// the scan takes it all the same, and the field shows what the scan used.
TEST(Zone, RescanPressedWithoutMovingTheFocusTakesTheTypedZone) {
    DialogRig rig;
    AddZonedInstruments(rig);
    rig.Make(true);
    rig.RunModal(QString(), [&](TZQSelectDlg& dialog) {
        SpinEdit* field = dialog.ui->SEReqZone;
        TypeZone(dialog, "300");
        // The accessible interface reads the field as an assistive tool would, outside the
        // widget's own API.
        QAccessibleInterface* zone = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->text(QAccessible::Value), QStringLiteral("300"));

        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(dialog.ui->ReScanBtn);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->actionInterface(), nullptr);
        // The press action triggers the button without taking the focus, so the field never gets
        // the focus-out that would limit its value.
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press may be handled later. Waiting for the rescan's broadcast keeps the checks
        // below from running too early.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.Udp().RequestsOf("version").size() == 2; }));
        // The scan must limit "300" to 255 itself while the field still has the focus. The field
        // and its accessible value then both show 255.
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->text(), QStringLiteral("255"));
        EXPECT_EQ(zone->text(QAccessible::Value), QStringLiteral("255"));
        EXPECT_EQ(rig.Lines(), ZonedLines({255}));
    });
}

// --- Failures -----------------------------------------------------------------------------------

// Makes the next `operation` fail, once, after `skip` of them have passed.
void FailOnce(FakeUdpClient& udp, std::string operation, int skip = 0) {
    // The counter is shared, so every copy of the hook counts the same operations.
    auto left = std::make_shared<int>(skip);
    udp.Before = [operation, left](const std::string& op) {
        // The post-decrement tests the old value. With `skip` 0 the first matching operation
        // throws, and with 3 the fourth does. After that the counter is below zero and never
        // equals 0 again.
        if (op == operation && (*left)-- == 0) {
            throw UdpError("fails: " + op);
        }
    };
}

struct FirstStretchCase {
    const char* name;
    const char* operation;
};

// Both operations come before any reply is read: the broadcast itself, and the first receive of
// the flush.
const FirstStretchCase FirstStretch[] = {
    {"BroadcastFails", "broadcast"},
    {"FlushFails", "receive"},
};

class FirstStretchTest : public ::testing::TestWithParam<FirstStretchCase> {};

TEST_P(FirstStretchTest, KeepsTheListAndTheChoiceAndUnbinds) {
    DialogRig rig;
    AddHardware(rig.services);
    for (const char* address : {"127.0.0.1", "10.1.2.3", "172.20.5.6"}) {
        rig.services.AddAddress(address);
    }
    AnswerBroadcasts(rig, {From("192.168.0.21", WireBytes("ZQ85,1.05")),
                           From("192.168.0.22", WireBytes("version"))});
    rig.Make();
    const QStringList before = rig.Lines();
    ASSERT_EQ(before.size(), 2);

    // The returned run records the message boxes shown and whether the dialog stayed open.
    const DialogRig::Run run = rig.RunModal(QString(), [&](TZQSelectDlg& dialog) {
        ChooseLine(dialog, 1);
        ASSERT_EQ(dialog.ui->CBList->currentIndex(), 1);
        // Clearing the log leaves only the bindings of the failing rescan to compare.
        rig.Udp().Binding.clear();
        FailOnce(rig.Udp(), GetParam().operation);
        Click(dialog.ui->ReScanBtn);
        // When the error comes this early, the old list, its chosen index and SelectedLine all
        // stay unchanged.
        EXPECT_EQ(rig.Lines(), before);
        EXPECT_EQ(dialog.ui->CBList->currentIndex(), 1);
        EXPECT_EQ(dialog.SelectedLine, before[1]);
        // Even though it fails, the rescan closes, binds, opens and then still closes, unbinds and
        // reopens, so the socket ends up unbound.
        EXPECT_EQ(rig.Udp().Binding, (std::vector<std::string>{"close", "bind 172.20.5.6", "open",
                                                               "close", "bind ", "open"}));
    });
    // A failure at this stage is quiet: no message box appears and the dialog stays open.
    EXPECT_TRUE(run.boxes.empty()); // nothing is shown
    EXPECT_TRUE(run.stayedOpen);
}

INSTANTIATE_TEST_SUITE_P(Rows, FirstStretchTest, ::testing::ValuesIn(FirstStretch), CaseName{});

TEST(ScanFailure, FailingReceiveKeepsTheLinesBeforeIt) {
    DialogRig rig;
    AddHardware(rig.services);
    AnswerBroadcasts(rig, {From("192.168.0.21", WireBytes("ZQ85,1.05")),
                           From("192.168.0.22", WireBytes("version")),
                           From("192.168.0.7", WireBytes("ZQ62,1.01"))});
    // The flush's empty receive, two replies, then the failure.
    FailOnce(rig.Udp(), "receive", 3);
    // A receive error during collection does not throw out of construction. The two lines read
    // before it are kept, in sort order.
    TZQSelectDlg& dialog = rig.Make();
    EXPECT_EQ(rig.Lines(), (QStringList{L("1.05", "ZQ85_012c", "192.168.0.21"),
                                        L("OldModel", "ZQ40_00a3", "192.168.0.22")}));
    EXPECT_EQ(dialog.ui->CBList->currentIndex(), -1);
    // The reply left in the socket is discarded by the next scan's flush.
    rig.Udp().Responders.clear();
    dialog.ReScanBtnClick();
    EXPECT_TRUE(rig.Lines().isEmpty());
}

TEST(ScanFailure, FailingArpRequestEndsNothing) {
    DialogRig rig;
    AddHardware(rig.services);
    // Without an ARP answer, the .21 reply is dropped, but the collection goes on to .22.
    rig.services.arpAnswers.erase(Ip("192.168.0.21"));
    AnswerBroadcasts(rig, {From("192.168.0.21", WireBytes("ZQ85,1.05")),
                           From("192.168.0.22", WireBytes("version"))});
    rig.Make();
    EXPECT_EQ(rig.Lines(), QStringList{L("OldModel", "ZQ40_00a3", "192.168.0.22")});
}

TEST(ScanFailure, FailedBindingEndsTheConstruction) {
    DialogRig rig;
    for (const char* address : {"127.0.0.1", "10.1.2.3", "192.168.0.9"}) {
        rig.services.AddAddress(address);
    }
    // Construction has no handler for this error, so UdpError leaves Make.
    FailOnce(rig.Udp(), "open");
    EXPECT_THROW(rig.Make(), UdpError);
}

TEST(ScanFailure, FailedBindingOfARescanIsShownAndTheListStays) {
    DialogRig rig;
    AddHardware(rig.services);
    for (const char* address : {"127.0.0.1", "10.1.2.3", "192.168.0.9"}) {
        rig.services.AddAddress(address);
    }
    AnswerBroadcasts(rig, {From("192.168.0.21", WireBytes("ZQ85,1.05"))});
    rig.Make();
    const DialogRig::Run run = rig.RunModal(QString(), [&](TZQSelectDlg& dialog) {
        // Construction has already bound and opened, so the next "open" is the rescan's.
        FailOnce(rig.Udp(), "open");
        Click(dialog.ui->ReScanBtn);
        EXPECT_EQ(rig.Lines(), QStringList{L("1.05", "ZQ85_012c", "192.168.0.21")});
    });
    ASSERT_EQ(run.boxes.size(), 1u);
    // The box shows the exception's text unchanged, and the old line stays listed.
    EXPECT_EQ(run.boxes[0].text, QStringLiteral("fails: open"));
    EXPECT_TRUE(run.stayedOpen);
}

// --- Bounds ---------------------------------------------------------------------------------

// Every receive that begins from `from` and before `bound` ends by `bound` (clock times).
void ExpectNoWaitPast(const FakeUdpClient& udp, long long from, long long bound) {
    // `at` is when a receive starts and `timeoutMs` its longest wait. Any receive starting inside
    // the window must be able to end by `bound`.
    for (const Receive& receive : udp.Receives) {
        if (receive.at >= from && receive.at < bound) {
            EXPECT_LE(receive.at + receive.timeoutMs, bound) << "receive at " << receive.at;
        }
    }
}

TEST(ScanBound, FlushOfASenderThatNeverPausesEndsAfter500ms) {
    DialogRig rig;
    // Until the broadcast, a datagram comes every 7 ms. That gap is shorter than the flush's 50 ms
    // wait, so the flush never sees an empty receive.
    rig.Udp().Flood = [&rig]() -> std::optional<Datagram> {
        if (!rig.Udp().Requests.empty()) {
            return std::nullopt;
        }
        return From("10.9.9.9", WireBytes("ZQ85,1.05"), 7);
    };
    rig.Make();
    ASSERT_EQ(rig.Udp().Requests.size(), 1u);
    // The broadcast goes out at exactly 500 ms, so the flush was cut off by time and not by
    // silence.
    EXPECT_EQ(rig.Udp().Requests[0].at, 500);
    ExpectNoWaitPast(rig.Udp(), 0, 500);
    // After the broadcast the flood stops and no answer is queued, so the collection lists
    // nothing.
    EXPECT_TRUE(rig.Lines().isEmpty());
}

TEST(ScanBound, CollectionFromASenderThatNeverPausesEndsAfter3s) {
    DialogRig rig;
    AddHardware(rig.services);
    // After the broadcast a non-instrument reply comes every 3 ms, so the 200 ms silence never
    // happens and only the 3 s limit can end the collection.
    rig.Udp().Flood = [&rig]() -> std::optional<Datagram> {
        if (rig.Udp().Requests.empty()) {
            return std::nullopt;
        }
        return From("192.168.0.21", WireBytes("not an instrument"), 3);
    };
    rig.Make();
    const long long broadcast = rig.Udp().Requests.at(0).at;
    // The clock stops exactly 3000 ms after the broadcast: no receive ran past the limit.
    EXPECT_EQ(rig.clock.Elapsed(), broadcast + 3000);
    ExpectNoWaitPast(rig.Udp(), broadcast, broadcast + 3000);
}

TEST(ScanBound, CollectionListsAtMost256Lines) {
    DialogRig rig;
    AddHardware(rig.services);
    // A valid reply arrives every 1 ms and never stops. Only the line limit can end the collection
    // before 3 s, since 256 lines take about 256 ms.
    rig.Udp().Flood = [&rig]() -> std::optional<Datagram> {
        if (rig.Udp().Requests.empty()) {
            return std::nullopt;
        }
        return From("192.168.0.21", WireBytes("ZQ85,1.05"));
    };
    rig.Make();
    EXPECT_EQ(rig.Lines().size(), 256);
}

// A reply that arrived in time is listed even when its ARP request ends past the bound; then
// the collection ends.
TEST(ScanBound, ArpRequestsCountInTheCollectionsTime) {
    DialogRig rig;
    AddHardware(rig.services);
    // Every ARP lookup takes 400 ms of clock time, which is counted against the collection's 3000
    // ms.
    rig.services.arpDelay = Milliseconds(400);
    rig.Udp().Flood = [&rig]() -> std::optional<Datagram> {
        if (rig.Udp().Requests.empty()) {
            return std::nullopt;
        }
        return From("192.168.0.21", WireBytes("ZQ85,1.05"));
    };
    rig.Make();
    const long long broadcast = rig.Udp().Requests.at(0).at;
    EXPECT_EQ(rig.Lines().size(), 8); // each pass 401 ms: the eighth begins at 2807 ms
    ExpectNoWaitPast(rig.Udp(), broadcast, broadcast + 3000);
    // The last receive starts before the limit. The ARP lookup after it may run past the limit,
    // but by at most one 400 ms lookup.
    EXPECT_LT(rig.Udp().Receives.back().at, broadcast + 3000);
    EXPECT_LE(rig.clock.Elapsed(), broadcast + 3000 + 400);
}

} // namespace
} // namespace pondrel::testing
