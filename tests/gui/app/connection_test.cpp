// The link as the window shows it: each state's look (the client's Active flag, the two buttons,
// the status, the picture, the timers) and every way from one state to the next.

#include "app/main_form.h"
#include "cg/cg.h"
#include "tests/gui/app/instrument.h"
#include "tests/support/case_name.h"
#include "tests/support/qt/link_look.h"
#include "tests/support/qt/modal_driver.h"
#include "ui_main_form.h"
#include "ui_zq_select_dlg.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QTest>
#include <QThread>

namespace pondrel::testing {
namespace {

// Answers the modal windows of one press: the selection dialog is counted and cancelled or
// confirmed, message boxes get OK.
class PressDriver {
public:
    explicit PressDriver(bool confirm = false)
        : driver_([this, confirm](QWidget* modal) {
              if (auto* dialog = qobject_cast<TZQSelectDlg*>(modal)) {
                  ++dialogs;
                  QTest::mouseClick(confirm ? dialog->ui->OKBtn : dialog->ui->CancelBtn,
                                    Qt::LeftButton);
              } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                  ModalDriver::Press(box, QMessageBox::Ok);
              }
          }) {}
    const std::vector<SeenBox>& Boxes() const { return driver_.Boxes(); }
    int dialogs = 0;

private:
    ModalDriver driver_;
};

class ConnectionTest : public MainWindowTest {
protected:
    void TearDown() override {
        CodePage = 0; // program-wide: the next test starts without one
        MainWindowTest::TearDown();
    }

    // OK in the selection dialog, whose query asks ARP for the typed address's serial; what ARP
    // is asked after that is the window's own description of the target.
    ModalDriver::Answer ConfirmForgettingTheDialogsArp() {
        return [this](QWidget* modal) {
            ConfirmTheDialog()(modal);
            if (qobject_cast<TZQSelectDlg*>(modal) != nullptr) {
                rig.services.calls.clear();
            }
        };
    }

    // Presses the connect button with the dialog cancelled; the number of dialogs it opened.
    int DialogsOfAPress() {
        PressDriver cancel;
        QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
        EXPECT_FALSE(form->ClientSocket.Active());
        return cancel.dialogs;
    }

    // Connects and draws a screen smaller than the back buffer in both directions; the
    // keep-alive and the time-out then run.
    void ConnectAndDraw() {
        Connect();
        Draw(Packet({SetupRecord(160, 120, 5), ClearRecord(0x3F)}));
        ASSERT_TRUE(form->ResTimer.Enabled());
        ASSERT_TRUE(form->TimeoutTimer.Enabled());
    }
};

// --- Presses that make no connection attempt ---

enum class DialogAnswer {
    Cancel,           // the cancel button
    Confirm,          // OK: the typed address is queried and answers
    UnsplittableLine, // OK with a chosen line that does not cut into three items
};

struct NoAttemptRow {
    const char* name;
    DialogAnswer answer;
    const char* label;   // LtargetIP afterwards
    const char* box;     // the error box's text, nullptr for none
    bool arpOfTheTarget; // one ARP request for the label's address
};

void PrintTo(const NoAttemptRow& row, std::ostream* os) {
    *os << row.name;
}

const NoAttemptRow NoAttemptRows[] = {
    {"DialogCancelledChangesNothing", DialogAnswer::Cancel, "127.0.0.4", nullptr, false},
    {"TargetWithoutArpAnswerIsReported", DialogAnswer::Confirm, "127.0.0.4",
     "127.0.0.4 には、接続できません", true},
    // The dialog's line gives an empty address: the open would fail inside itself and leave the
    // button disabled, so it is refused before.
    {"EmptyAddressIsReportedNotOpened", DialogAnswer::UnsplittableLine, "", " には、接続できません",
     false},
};

class PressWithoutAttempt : public ConnectionTest,
                            public ::testing::WithParamInterface<NoAttemptRow> {};

TEST_P(PressWithoutAttempt, KeepsStatusCodePageAndClient) {
    const NoAttemptRow& row = GetParam();
    // An instrument on the local subnet that answers "version" but not ARP.
    rig.AddInstrument("127.0.0.4", std::nullopt, "ZQ62,3.10");
    // On the instrument's port, so that an attempt made by mistake would connect or be refused
    // (and reported) rather than go unnoticed.
    form->ClientSocket.SetPort(instrument.Port());
    form->ClientSocket.SetHost(QStringLiteral("127.0.0.1"));
    form->ui->LtargetIP->setText(QStringLiteral("127.0.0.4"));
    const QString status = QStringLiteral("以前の表示");
    form->SetStatus(status);
    CodePage = 932;
    rig.services.calls.clear();

    std::vector<SeenBox> boxes;
    {
        ModalDriver driver([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<TZQSelectDlg*>(modal)) {
                switch (row.answer) {
                case DialogAnswer::Cancel:
                    QTest::mouseClick(dialog->ui->CancelBtn, Qt::LeftButton);
                    break;
                case DialogAnswer::Confirm:
                    QTest::mouseClick(dialog->ui->OKBtn, Qt::LeftButton);
                    rig.services.calls.clear(); // the dialog's own, for the serial
                    break;
                case DialogAnswer::UnsplittableLine:
                    dialog->SelectedLine = QStringLiteral("ZQ62,3.10");
                    dialog->accept();
                    break;
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ModalDriver::Press(box, QMessageBox::Ok);
            }
        });
        QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
        QTest::qWait(200); // time for an attempt's outcome, had one been made
        boxes = driver.Boxes();
    }

    EXPECT_EQ(form->ui->LtargetIP->text(), QString::fromUtf8(row.label));
    if (row.box == nullptr) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QString::fromUtf8(row.box));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("エラー"));
    }
    EXPECT_EQ(rig.services.ArpRequests(), row.arpOfTheTarget
                                              ? std::vector<QString>{QString::fromUtf8(row.label)}
                                              : std::vector<QString>{});
    ExpectLook(*form, NotConnected, status);
    EXPECT_EQ(CodePage, 932);
    EXPECT_EQ(form->ClientSocket.Host(), QStringLiteral("127.0.0.1"));
    // The window stays usable: the next press opens the dialog.
    EXPECT_EQ(DialogsOfAPress(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, PressWithoutAttempt, ::testing::ValuesIn(NoAttemptRows), CaseName{});

// --- A confirmed target with a description: connecting, then connected ---

struct TargetRow {
    const char* name;
    const char* address;
    std::optional<HardwareAddress> hardware; // what ARP answers; none: not on a local subnet
    const char* version;
    const char* codePage; // the reply to "codepage", nullptr for none
    const char* status;
    std::uint16_t expectedCodePage;
};

void PrintTo(const TargetRow& row, std::ostream* os) {
    *os << row.name;
}

const TargetRow TargetRows[] = {
    {"ModelNamedByArp", "127.0.0.1", HardwareAddress{0x0A, 0x52, 0xE7, 0x03, 0x01, 0x02},
     "ZQ62,3.10", nullptr, "ZQ-62 No.258 に接続中", 0},
    {"CodePageThatTheDialogAsked", "127.0.0.3", HardwareAddress{0x0A, 0x6C, 0x3D, 0x00, 0x00, 0x07},
     "ZQ85,1.00", "936", "ZQ-85 に接続中", 936},
    {"HardwareAddressAsText", "127.0.0.5", HardwareAddress{0x0A, 0x52, 0xE7, 0x05, 0x01, 0x02},
     "ZQ62,3.10", nullptr, "0A-52-E7-05-01-02 に接続中", 0},
    {"OutsideEverySubnetThroughTheGateway", "127.0.0.6", std::nullopt, "ZQ62,3.10", nullptr,
     "Gateway経由で127.0.0.6 に接続中", 0},
};

class ConfirmedTarget : public ConnectionTest, public ::testing::WithParamInterface<TargetRow> {};

TEST_P(ConfirmedTarget, IsDescribedThenConnected) {
    const TargetRow& row = GetParam();
    if (row.hardware) {
        rig.AddInstrument(row.address, row.hardware, row.version, row.codePage);
    } else {
        // The only local subnet is one that the target lies outside.
        rig.services.addresses->clear();
        rig.services.AddAddress("10.20.30.1");
        rig.AddInstrument(row.address, std::nullopt, row.version, row.codePage);
    }
    Instrument target{QHostAddress(QString::fromLatin1(row.address))};
    form->ClientSocket.SetPort(target.Port());
    form->ui->LtargetIP->setText(QString::fromLatin1(row.address));
    CodePage = 932; // what the earlier link had
    rig.services.calls.clear();
    const QString status = QString::fromUtf8(row.status);
    {
        ModalDriver driver(ConfirmForgettingTheDialogsArp());
        QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
        EXPECT_TRUE(driver.Boxes().empty());
    }

    ExpectLook(*form, Connecting, status);
    EXPECT_EQ(form->ui->Img->PictureWidth(), 0); // the picture is left as it was: empty
    EXPECT_EQ(form->ClientSocket.Host(), QString::fromLatin1(row.address));
    EXPECT_EQ(CodePage, row.expectedCodePage);
    EXPECT_EQ(rig.services.ArpRequests(),
              row.hardware ? std::vector<QString>{QString::fromLatin1(row.address)}
                           : std::vector<QString>{});
    form->ImgMouseDown(Qt::LeftButton, {}, 100, 50); // no touch while the attempt is under way

    ASSERT_TRUE(target.Accept());
    ASSERT_TRUE(WaitFor([&] { return form->ClientSocket.Active(); }));
    // No text says that the link is up; the time-out waits for the first packet.
    ExpectLook(*form, Connected, status);
    EXPECT_FALSE(form->TimeoutTimer.Enabled());
    EXPECT_FALSE(form->ResTimer.Enabled());
    QTest::qWait(50);
    EXPECT_TRUE(target.Received().isEmpty());
    form->ClientSocket.Close();
}

INSTANTIATE_TEST_SUITE_P(Rows, ConfirmedTarget, ::testing::ValuesIn(TargetRows), CaseName{});

// The code page is set at every attempt: a link to an instrument that was not asked leaves no
// code page of the link before it.
TEST_F(ConnectionTest, CodePageOfTheEarlierLinkIsNotKept) {
    rig.AddInstrument("127.0.0.3", HardwareAddress{0x0A, 0x6C, 0x3D, 0x00, 0x00, 0x07}, "ZQ85,1.00",
                      "936");
    Instrument other{QHostAddress(QStringLiteral("127.0.0.3"))};
    form->ClientSocket.SetPort(other.Port());
    form->ui->LtargetIP->setText(QStringLiteral("127.0.0.3"));
    {
        ModalDriver driver(ConfirmTheDialog());
        QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
    }
    ASSERT_TRUE(other.Accept());
    ASSERT_TRUE(WaitFor([&] { return form->ClientSocket.Active(); }));
    EXPECT_EQ(CodePage, 936);
    form->ClientSocket.Close();

    Connect(); // the ZQ-62 at 127.0.0.1
    EXPECT_EQ(CodePage, 0);
}

// --- The attempt fails ---

TEST_F(ConnectionTest, RefusedAttemptIsReportedAndTheNextPressOpensTheDialog) {
    QTcpServer gone; // a port on which nobody listens any more
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    form->ClientSocket.SetPort(gone.serverPort());
    gone.close();
    form->ui->LtargetIP->setText(QStringLiteral("127.0.0.1"));
    {
        PressDriver confirm(true);
        QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
        ExpectLook(*form, Connecting, QStringLiteral("ZQ-62 No.258 に接続中"));
        ASSERT_TRUE(WaitFor([&] { return form->ui->ConnectBtn->isEnabled(); }));
        ASSERT_EQ(confirm.Boxes().size(), 1u);
        EXPECT_EQ(confirm.Boxes()[0].text, ConnectFailed);
    }
    ExpectLook(*form, NotConnected, NotConnectedText);
    EXPECT_EQ(DialogsOfAPress(), 1);
}

// --- An open link ends: no message, and the whole back buffer black ---

enum class End { ConnectButton, TimeoutExpiry, InstrumentHangsUp };

struct EndRow {
    const char* name;
    End end;
};

void PrintTo(const EndRow& row, std::ostream* os) {
    *os << row.name;
}

const EndRow EndRows[] = {
    {"ConnectButtonHandlesItBeforeItReturns", End::ConnectButton},
    {"TimeoutExpiryHandlesItBeforeItReturns", End::TimeoutExpiry},
    {"InstrumentHangsUp", End::InstrumentHangsUp},
};

class OpenLinkEnds : public ConnectionTest, public ::testing::WithParamInterface<EndRow> {};

TEST_P(OpenLinkEnds, WithoutMessageToTheBlackNotConnectedLook) {
    ConnectAndDraw();
    ExpectLook(*form, Connected, QStringLiteral("ZQ-62 No.258 に接続中"));
    // Part of a packet waits in the receive buffer when the link ends.
    const Bytes next = Packet({ClearRecord(0x7E0)});
    instrument.Send(Bytes(next.begin(), next.begin() + 10));
    ASSERT_TRUE(WaitFor([&] { return form->PacketList.BufferedLength() == 10; }));

    {
        ModalDriver driver;
        switch (GetParam().end) {
        case End::ConnectButton:
            QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
            break;
        case End::TimeoutExpiry:
            form->TimeoutTimerTimer(); // the tick of the time-out
            break;
        case End::InstrumentHangsUp:
            instrument.Hangup();
            ASSERT_TRUE(WaitFor([&] { return !form->ClientSocket.Active(); }));
            break;
        }
        ExpectLook(*form, NotConnected, NotConnectedText);
        ExpectBlack(*form);
        QTest::qWait(50);
        EXPECT_TRUE(driver.Boxes().empty());
    }
    EXPECT_EQ(DialogsOfAPress(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, OpenLinkEnds, ::testing::ValuesIn(EndRows), CaseName{});

// --- Failures on an open link ---

// What the window looked like each time the client called one of its handlers.
struct Seen {
    std::string handler;
    bool active;
    QString status;
};

// Wraps the client's error and disconnect handlers, so that a test sees each call and the look
// that the window's own handler left.
std::vector<Seen>& WatchHandlers(TMainForm& form, std::vector<Seen>& seen) {
    auto error = form.ClientSocket.OnError;
    form.ClientSocket.OnError = [&form, &seen, error](ErrorEvent event, int& code) {
        error(event, code);
        seen.push_back({"error", form.ClientSocket.Active(), form.ui->StatusBar->PanelText(0)});
    };
    auto disconnect = form.ClientSocket.OnDisconnect;
    form.ClientSocket.OnDisconnect = [&form, &seen, disconnect] {
        disconnect();
        seen.push_back(
            {"disconnect", form.ClientSocket.Active(), form.ui->StatusBar->PanelText(0)});
    };
    return seen;
}

// A send that fails inside the call: the error handling (with its disconnect handling), then the
// client closes itself and the disconnect handling runs once more, without a second message.
TEST_F(ConnectionTest, FailureInsideASendIsReportedOnceAndClosesTheClient) {
    ConnectAndDraw();
    std::vector<Seen> seen;
    WatchHandlers(*form, seen);
    {
        ModalDriver driver;
        instrument.Reset();
        // The reset reaches the window's socket, but no event is handled before the send: the
        // failure shows inside it, not by notification.
        QThread::msleep(50);
        form->ImgMouseDown(Qt::LeftButton, {}, 100, 50);

        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].handler, "error");
        EXPECT_TRUE(seen[0].active);
        EXPECT_EQ(seen[0].status,
                  NotConnectedText); // the error handling ran the disconnect handling
        EXPECT_EQ(seen[1].handler, "disconnect");
        EXPECT_FALSE(seen[1].active);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text, ConnectFailed);
        QTest::qWait(100); // the socket's own news of the reset comes to nothing now
        EXPECT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(seen.size(), 2u);
    }
    ExpectLook(*form, NotConnected, NotConnectedText);
    ExpectBlack(*form);
    EXPECT_EQ(DialogsOfAPress(), 1);
}

// A reset reported by notification: the message and the not-connected look, but the client
// stays active, so the window is in the error-on-an-open-link state.
class AfterResetOnAnOpenLink : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ConnectAndDraw());
        WatchHandlers(*form, seen);
        {
            ModalDriver driver;
            instrument.Reset();
            ASSERT_TRUE(WaitFor([&] { return !seen.empty(); }));
            ASSERT_EQ(driver.Boxes().size(), 1u);
            EXPECT_EQ(driver.Boxes()[0].text, ConnectFailed);
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].handler, "error");
        ExpectLook(*form, ErrorOnAnOpenLink, NotConnectedText);
        ExpectBlack(*form);
        seen.clear();
    }
    std::vector<Seen> seen;
};

struct ErrorStateRow {
    const char* name;
    bool touch; // a left press on the picture before the press of the connect button
};

void PrintTo(const ErrorStateRow& row, std::ostream* os) {
    *os << row.name;
}

const ErrorStateRow ErrorStateRows[] = {
    // The first press only closes the client: no dialog, nothing visible changes.
    {"ConnectButtonOnlyClosesTheClient", false},
    // The link has reported its failure: the touch goes nowhere and raises no second box.
    {"TouchIsDroppedWithoutASecondBox", true},
};

class ErrorOnAnOpenLinkState : public AfterResetOnAnOpenLink,
                               public ::testing::WithParamInterface<ErrorStateRow> {};

TEST_P(ErrorOnAnOpenLinkState, FirstPressOnlyClosesAndTheNextOpensTheDialog) {
    {
        PressDriver cancel;
        if (GetParam().touch) {
            QTest::mousePress(form->ui->Img, Qt::LeftButton, {}, QPoint(100, 50));
            QTest::qWait(50);
            EXPECT_TRUE(seen.empty());
            ExpectLook(*form, ErrorOnAnOpenLink, NotConnectedText);
        }
        QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
        EXPECT_EQ(cancel.dialogs, 0);
        EXPECT_TRUE(cancel.Boxes().empty());
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].handler, "disconnect");
    ExpectLook(*form, NotConnected, NotConnectedText);
    ExpectBlack(*form);
    EXPECT_EQ(DialogsOfAPress(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, ErrorOnAnOpenLinkState, ::testing::ValuesIn(ErrorStateRows),
                         CaseName{});

// --- One failure, one box ---

// What the window does while the message box of a reset reported by notification is open: the
// box comes first and the disconnect handling after it, so the keep-alive goes on and the
// packets queued before the reset are drawn.
enum class Meanwhile {
    KeepAliveTicks,     // two ticks of the keep-alive
    SetupRecordIsDrawn, // a packet queued before the reset, whose setup record is answered
};

struct MeanwhileRow {
    const char* name;
    Meanwhile meanwhile;
};

void PrintTo(const MeanwhileRow& row, std::ostream* os) {
    *os << row.name;
}

const MeanwhileRow MeanwhileRows[] = {
    {"KeepAliveTicks", Meanwhile::KeepAliveTicks},
    {"SetupRecordIsDrawn", Meanwhile::SetupRecordIsDrawn},
};

class WhileTheBoxIsOpen : public ConnectionTest,
                          public ::testing::WithParamInterface<MeanwhileRow> {};

// Nothing sent meanwhile reaches the failed link or raises a second box, and the window ends in
// the look of an error on an open link, where the first press only closes the client.
TEST_P(WhileTheBoxIsOpen, OneFailureRaisesOneBoxAndTheFirstPressOnlyCloses) {
    ConnectAndDraw();
    const Meanwhile meanwhile = GetParam().meanwhile;
    if (meanwhile == Meanwhile::SetupRecordIsDrawn) {
        // The drain waits, so that the packet is still queued when the reset comes.
        form->Timer_proc_packet.SetEnabled(false);
        instrument.Send(Packet({SetupRecord(320, 240, 5)}));
        ASSERT_TRUE(WaitFor([&] { return form->PacketList.QueuedCount() == 1; }));
    }
    std::vector<Seen> seen;
    WatchHandlers(*form, seen);
    bool timersRan = false;
    std::size_t queuedAfter = 1;
    int answered = 0;
    {
        ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) {
                return;
            }
            if (answered++ == 0) {
                switch (meanwhile) {
                case Meanwhile::KeepAliveTicks:
                    form->ResTimerTimer();
                    QTest::qWait(50);
                    form->ResTimerTimer();
                    QTest::qWait(50);
                    break;
                case Meanwhile::SetupRecordIsDrawn:
                    form->Timer_proc_packet.SetEnabled(true);
                    WaitFor([&] { return form->PacketList.QueuedCount() == 0; });
                    QTest::qWait(50);
                    break;
                }
                queuedAfter = form->PacketList.QueuedCount();
                timersRan = form->ResTimer.Enabled() && form->TimeoutTimer.Enabled();
            }
            ModalDriver::Press(box, QMessageBox::Ok);
        });
        instrument.Reset();
        ASSERT_TRUE(WaitFor([&] { return !seen.empty() && answered > 0; }));
        QTest::qWait(100);
        ASSERT_EQ(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text, ConnectFailed);
    }
    EXPECT_TRUE(timersRan) << "the keep-alive and the time-out run while the box is open";
    EXPECT_EQ(queuedAfter, 0u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].handler, "error");
    ExpectLook(*form, ErrorOnAnOpenLink, NotConnectedText);
    ExpectBlack(*form);

    // The first press only closes the client; the second opens the dialog.
    EXPECT_EQ(DialogsOfAPress(), 0);
    ExpectLook(*form, NotConnected, NotConnectedText);
    EXPECT_EQ(DialogsOfAPress(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, WhileTheBoxIsOpen, ::testing::ValuesIn(MeanwhileRows), CaseName{});

} // namespace
} // namespace pondrel::testing
