#include "app/language.h"
#include "app/main_form.h"
#include "platform/files/resource_module.h"
#include "tests/gui/app/instrument.h"
#include "tests/support/case_name.h"
#include "tests/support/qt/modal_driver.h"
#include "ui_main_form.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>

#include <QAccessible>
#include <QFontInfo>
#include <QLabel>
#include <QTcpServer>
#include <QTest>
#include <QWindow>

namespace pondrel::testing {
namespace {

using StartUp = MainWindowTest;

TEST_F(StartUp, WindowIsNotConnectedAndSizedForAQvgaScreen) {
    const Switches& switches = form->ProgramSwitches();
    EXPECT_FALSE(switches.NoTimeout || switches.BlackOnWhite || switches.WhiteOnBlack ||
                 switches.ZoneMode);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pondrel"));
    EXPECT_EQ(form->ui->LtargetIP->text(), QString());
    EXPECT_EQ(form->ui->StatusBar->PanelText(0), QStringLiteral("未接続"));
    EXPECT_FALSE(form->ui->ScreenShotBtn->isEnabled());
    EXPECT_EQ(form->ui->ConnectBtn->text(), QStringLiteral("接続"));
    EXPECT_TRUE(form->ui->ConnectBtn->isEnabled());
    EXPECT_EQ(form->focusWidget(), form->ui->ConnectBtn);
    EXPECT_FALSE(form->ClientSocket.Active());
    EXPECT_EQ(form->ClientSocket.Port(), 2000);
    EXPECT_EQ(form->ui->Img->PictureWidth(), 0); // nothing shown before the first packet

    EXPECT_EQ(form->size(), QSize(425, 259));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()); // a fixed frame
    EXPECT_EQ(form->ui->Img->geometry(), QRect(104, 1, 480, 240));
    EXPECT_EQ(form->ui->Panel1->geometry(), QRect(0, 0, 105, 240));
    EXPECT_EQ(form->ui->StatusBar->geometry(), QRect(0, 240, 425, 19));
}

// Panel 0 is 120 pixels narrower than the window's outer width, frame included. Offscreen the
// frame is known as soon as the window exists; under a window manager (CTest runs this test there
// too) only after the window has been shown and framed, long after the first sizing.
TEST_F(StartUp, StatusPanelsFollowTheWindowWidth) {
    const auto* bar = form->ui->StatusBar;
    const auto outer = [&] { return form->windowHandle()->frameGeometry().width(); };
    ASSERT_TRUE(WaitFor([&] { return outer() > form->width(); })) << "the window has no frame";
    EXPECT_TRUE(WaitFor([&] { return bar->PanelWidth(0) == outer() - 120; }))
        << bar->PanelWidth(0) << " beside an outer width of " << outer();
    EXPECT_EQ(bar->PanelRect(1).left(), bar->PanelWidth(0));
    EXPECT_EQ(bar->PanelRect(1).right(), bar->width() - 1);
    EXPECT_EQ(bar->PanelText(1), QStringLiteral("Varnel電子工業(株)"));
    EXPECT_TRUE(bar->PanelAlignment(1) & Qt::AlignHCenter);

    form->FitClientToScreen(480, 272); // as a setup record of a wide screen does
    EXPECT_TRUE(WaitFor([&] { return form->size() == QSize(585, 291); }));
    EXPECT_TRUE(WaitFor([&] { return bar->PanelWidth(0) == outer() - 120; }));
    EXPECT_EQ(bar->PanelRect(1).right(), form->width() - 1);
}

// The fonts the system substitutes for the form's must still hold every caption.
TEST_F(StartUp, CaptionsFitTheirControls) {
    const auto* ui = form->ui.get();
    for (const QPushButton* button :
         {ui->AboutBtn, ui->ConnectBtn, ui->ScreenShotBtn, ui->ExitBtn}) {
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 8)
            << button->objectName().toStdString();
    }
    EXPECT_LE(ui->Label1->fontMetrics().horizontalAdvance(ui->Label1->text()), ui->Label1->width());
    EXPECT_LE(ui->Label1->geometry().right(), ui->Panel1->width());
    const QFontMetrics bar = ui->StatusBar->fontMetrics();
    EXPECT_LE(bar.horizontalAdvance(ui->StatusBar->PanelText(1)),
              ui->StatusBar->PanelRect(1).width() - 6);
    EXPECT_LE(bar.height(), ui->StatusBar->height() - 2);
}

// Where the form's own face is missing, the captions must not fall to a fixed-width face, in
// Latin or in Japanese: there every kana is as wide as every other and each Latin letter as
// wide as half of one.
TEST_F(StartUp, CaptionsAreInProportionalFaces) {
    const QFontMetrics caption = form->ui->ConnectBtn->fontMetrics();
    EXPECT_LT(caption.horizontalAdvance(QStringLiteral("ッ")),
              caption.horizontalAdvance(QStringLiteral("ゲ")));
    EXPECT_LT(caption.horizontalAdvance(QStringLiteral("i")),
              caption.horizontalAdvance(QStringLiteral("W")));
}

TEST_F(StartUp, EmptyStatusShowsTheLastTextAgain) {
    form->SetStatus(QString());
    EXPECT_EQ(form->ui->StatusBar->PanelText(0), QStringLiteral("未接続"));
    form->SetStatus(QStringLiteral("10.0.0.1 に接続中"));
    form->SetStatus(QString());
    EXPECT_EQ(form->ui->StatusBar->PanelText(0), QStringLiteral("10.0.0.1 に接続中"));
}

// Each window reads its own switches: a second window in the same process neither fails nor
// changes the first one's.
TEST_F(StartUp, EveryWindowKeepsTheSwitchesItWasMadeWith) {
    TMainForm second({"/bw", "/zone", "/ip=10.9.8.7"}, rig.services);
    EXPECT_TRUE(second.ProgramSwitches().BlackOnWhite);
    EXPECT_TRUE(second.ProgramSwitches().ZoneMode);
    EXPECT_EQ(second.ui->LtargetIP->text(), QStringLiteral("10.9.8.7"));
    EXPECT_FALSE(form->ProgramSwitches().BlackOnWhite || form->ProgramSwitches().ZoneMode);
    EXPECT_EQ(form->ui->LtargetIP->text(), QString());
}

// The address is drawn in a fixed-pitch face whatever stands in for "Courier New": in a
// proportional one the dots of an address at this size read as commas.
TEST_F(StartUp, TargetAddressIsInAFixedPitchFace) {
    const QLabel* target = form->ui->LtargetIP;
    EXPECT_TRUE(QFontInfo(target->font()).fixedPitch())
        << QFontInfo(target->font()).family().toStdString();
    EXPECT_EQ(QFontInfo(target->font()).pixelSize(), 11);
    const QFontMetrics metrics = target->fontMetrics();
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('.')),
              metrics.horizontalAdvance(QLatin1Char('0')));
}

// Assistive technology reads what the window shows: every caption, and the status panels, which
// follow the status.
TEST_F(StartUp, AccessibilityReadsEveryTextOfTheWindow) {
    const auto* ui = form->ui.get();
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             ui->AboutBtn, ui->ConnectBtn, ui->ScreenShotBtn, ui->ExitBtn, ui->Label1}) {
        const QAccessibleInterface* read =
            QAccessible::queryAccessibleInterface(const_cast<QWidget*>(control));
        ASSERT_NE(read, nullptr) << control->objectName().toStdString();
        const QVariant shown = control->property("text");
        EXPECT_EQ(read->text(QAccessible::Name), shown.toString().remove(QLatin1Char('&')))
            << control->objectName().toStdString();
    }

    form->ui->LtargetIP->setText(QStringLiteral("10.1.2.3"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->ui->LtargetIP)->text(QAccessible::Name),
              QStringLiteral("10.1.2.3"));

    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->ui->StatusBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::StatusBar);
    ASSERT_EQ(bar->childCount(), 2);
    const auto panel = [&](int index) { return bar->child(index)->text(QAccessible::Name); };
    EXPECT_EQ(panel(0), QStringLiteral("未接続"));
    EXPECT_EQ(panel(1), QStringLiteral("Varnel電子工業(株)"));
    form->SetStatus(QStringLiteral("10.0.0.1 に接続中"));
    EXPECT_EQ(panel(0), QStringLiteral("10.0.0.1 に接続中"));
    // Each panel lies where it is drawn.
    const QRect first = bar->child(0)->rect();
    EXPECT_EQ(first.left(), form->ui->StatusBar->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(first.width(), form->ui->StatusBar->PanelWidth(0) - 2);
}

class WithParameters : public MainWindowTest {
protected:
    Parameters Arguments() const override {
        return {"/ip=10.1.2.3", "/IP=Abc", "-NoTimeout", "/wb", "/bw"};
    }
};

TEST_F(WithParameters, SwitchesAndTheLastTargetAddressAreTaken) {
    EXPECT_EQ(form->ui->LtargetIP->text(), QStringLiteral("Abc"));
    EXPECT_TRUE(form->ProgramSwitches().NoTimeout);
    EXPECT_TRUE(form->ProgramSwitches().WhiteOnBlack);
    EXPECT_FALSE(form->ProgramSwitches().BlackOnWhite);
}

class InEnglish : public MainWindowTest {
protected:
    Parameters Arguments() const override {
        SetProgramFilePath(QStringLiteral(PONDREL_PROGRAM_FILE)); // pondrel.ENU lies beside it
        return {"/enu", "/ip=10.1.2.3"};
    }
    void TearDown() override {
        form.reset();
        ReleaseResourceModule(); // the windows of the next tests speak Japanese
        SetProgramFilePath(QString());
    }
};

// Counts the language changes that reach a widget.
class LanguageChanges : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::LanguageChange ? 1 : 0;
        return false;
    }
};

// Loading the module only posts the language change; the constructor applies the English texts
// at once, and the change that arrives later overwrites nothing that the constructor set.
TEST_F(InEnglish, LanguageChangeArrivingAfterTheConstructorKeepsTargetAndStatus) {
    TMainForm second({"/enu", "/ip=10.9.8.7"}, rig.services);
    LanguageChanges changes;
    second.installEventFilter(&changes);
    EXPECT_EQ(second.ui->ConnectBtn->text(), QStringLiteral("Connect"));
    EXPECT_EQ(changes.count, 0);

    QCoreApplication::processEvents();
    EXPECT_GE(changes.count, 1);
    EXPECT_EQ(second.ui->LtargetIP->text(), QStringLiteral("10.9.8.7"));
    EXPECT_EQ(second.ui->StatusBar->PanelText(0), QStringLiteral("Not connected"));
    EXPECT_EQ(second.ui->ConnectBtn->text(), QStringLiteral("Connect"));
}

// The form is re-read from the module before the constructor sets anything of its own.
TEST_F(InEnglish, FormAndStatusComeFromTheModule) {
    EXPECT_EQ(form->ui->ConnectBtn->text(), QStringLiteral("Connect"));
    EXPECT_EQ(form->ui->StatusBar->PanelText(0), LoadResString(Str_NotConnected));
    EXPECT_NE(form->ui->StatusBar->PanelText(0), QStringLiteral("未接続"));
    EXPECT_EQ(form->ui->LtargetIP->text(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(form->property("SaveDialogTitle").toString(), QStringLiteral("Capture Screenshot"));
}

using Link = MainWindowTest;

TEST_F(Link, PacketsArrivingInFragmentsAreDrawnIntoThePicture) {
    Connect();
    EXPECT_EQ(form->ui->ConnectBtn->text(), QStringLiteral("切断"));
    EXPECT_TRUE(form->ui->ConnectBtn->isEnabled());
    EXPECT_TRUE(form->ui->ScreenShotBtn->isEnabled());
    // The target is described by the model that ARP names.
    EXPECT_EQ(form->ui->StatusBar->PanelText(0), QStringLiteral("ZQ-62 No.258 に接続中"));

    const std::uint32_t clear = 0x001F, fill = 0xF800, frame = 0x07E0; // 16-bit colour words
    const Bytes packet = Packet(
        {SetupRecord(480, 272, 5), ClearRecord(clear), RectRecord(10, 20, 60, 50, frame, fill)});
    // Cut inside the header and inside a record, as the network may cut it.
    instrument.Send(Bytes(packet.begin(), packet.begin() + 5));
    QTest::qWait(20);
    instrument.Send(Bytes(packet.begin() + 5, packet.begin() + 30));
    QTest::qWait(20);
    instrument.Send(Bytes(packet.begin() + 30, packet.end()));
    ASSERT_TRUE(WaitFor([&] { return form->ui->Img->PictureWidth() == 480; }));

    // The picture holds the back buffer one pixel for one pixel...
    const Surface& back = form->Drawing->ScreenBmp;
    const auto& shown = form->ui->Img->Pixels();
    ASSERT_EQ(shown.size(), 480u * 240u);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 480; ++x) {
            ASSERT_EQ(shown[static_cast<std::size_t>(y) * 480 + x], back.Pixel(x, y))
                << x << "," << y;
        }
    }
    EXPECT_EQ(back.Pixel(30, 30), form->Drawing->ConvColor(fill));
    EXPECT_EQ(back.Pixel(200, 100), form->Drawing->ConvColor(clear));
    // ... and shows them in their colours.
    const QImage grabbed = form->ui->Img->grab().toImage();
    for (const QPoint at : {QPoint(30, 30), QPoint(200, 100), QPoint(10, 20)}) {
        const WindowColor c = back.Pixel(at.x(), at.y());
        EXPECT_EQ(grabbed.pixel(at),
                  qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                       static_cast<int>((c >> 16) & 0xFF)));
    }

    // The setup record was answered and the window fitted to the instrument's screen.
    ASSERT_TRUE(WaitFor([&] { return instrument.Received().size() >= 20; }));
    EXPECT_EQ(instrument.Received(),
              QByteArray::fromHex("4c43445300 0c0000 1000 0000 0000 0000 00000000"));
    EXPECT_EQ(form->size(), QSize(105 + 480, 19 + 272));
    EXPECT_TRUE(form->ResTimer.Enabled());     // the keep-alive runs
    EXPECT_TRUE(form->TimeoutTimer.Enabled()); // and the time-out counts
}

// An instrument may announce any screen size; the window grows no larger than the desktop and
// the program goes on drawing.
TEST_F(Link, HugeScreenSizeIsBoundedByTheDesktop) {
    Connect();
    Draw(Packet({SetupRecord(65535, 65535, 5), ClearRecord(0x1F)}));
    const QSize desktop = form->screen()->virtualSize();
    EXPECT_LE(form->width(), desktop.width());
    EXPECT_LE(form->height(), desktop.height());
    Draw(Packet({ClearRecord(0x7E0)}));
    EXPECT_TRUE(form->ClientSocket.Active());
}

TEST_F(Link, OnlyLeftPressesOnThePictureAreSentAsTouches) {
    QTest::mousePress(form->ui->Img, Qt::LeftButton, {}, QPoint(5, 5)); // not connected yet
    Connect();
    QTest::mousePress(form->ui->Img, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mousePress(form->ui->Img, Qt::MiddleButton, {}, QPoint(20, 20));
    QTest::mousePress(form->ui->Img, Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 50));
    const QByteArray touch = QByteArray::fromHex("4c434453000c0000100200640032000000000000");
    ASSERT_TRUE(WaitFor([&] { return instrument.Received().size() >= 20; }));
    QTest::qWait(50);
    EXPECT_EQ(instrument.Received(), touch);
}

class LinkWithoutTimeout : public MainWindowTest {
protected:
    Parameters Arguments() const override { return {"/notimeout"}; }
};

TEST_F(LinkWithoutTimeout, SetupStartsNeitherTimerAndIsAnsweredSo) {
    Connect();
    Draw(Packet({SetupRecord(320, 240, 5), ClearRecord(0x3F)}));
    ASSERT_TRUE(WaitFor([&] { return instrument.Received().size() >= 20; }));
    EXPECT_EQ(instrument.Received(),
              QByteArray::fromHex("4c434453000c00001000000000000000ffffffff"));
    EXPECT_FALSE(form->ResTimer.Enabled());
    EXPECT_FALSE(form->TimeoutTimer.Enabled());
}

struct EndOfLink {
    const char* name;
    bool byInstrument;
};

// Test names and failures show the row's name.
void PrintTo(const EndOfLink& row, std::ostream* os) {
    *os << row.name;
}

const EndOfLink Ends[] = {{"InstrumentHangsUp", true}, {"DisconnectButton", false}};

class LinkEnd : public MainWindowTest, public ::testing::WithParamInterface<EndOfLink> {};

TEST_P(LinkEnd, WindowReturnsToNotConnectedWithABlackPicture) {
    ModalDriver driver;
    Connect();
    Draw(Packet({SetupRecord(320, 240, 5), ClearRecord(0x3F)}));
    if (GetParam().byInstrument) {
        instrument.Hangup();
        ASSERT_TRUE(WaitFor([&] { return !form->ClientSocket.Active(); }));
    } else {
        QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
        EXPECT_FALSE(form->ClientSocket.Active()); // handled before the click returned
    }
    EXPECT_EQ(form->ui->StatusBar->PanelText(0), QStringLiteral("未接続"));
    EXPECT_EQ(form->ui->ConnectBtn->text(), QStringLiteral("接続"));
    EXPECT_TRUE(form->ui->ConnectBtn->isEnabled());
    EXPECT_FALSE(form->ui->ScreenShotBtn->isEnabled());
    EXPECT_FALSE(form->ResTimer.Enabled());
    EXPECT_FALSE(form->TimeoutTimer.Enabled());
    const auto& shown = form->ui->Img->Pixels();
    ASSERT_EQ(shown.size(), 480u * 240u); // all of it, not only the instrument's screen
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](std::uint32_t c) { return c == 0; }));
    EXPECT_TRUE(driver.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, LinkEnd, ::testing::ValuesIn(Ends), pondrel::testing::CaseName{});

TEST_F(Link, RefusedConnectionIsReportedThenNotConnected) {
    ModalDriver driver(ConfirmTheDialog());
    QTcpServer gone; // a port on which nobody listens any more
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
    form->ClientSocket.SetPort(gone.serverPort());
    gone.close();
    form->ui->LtargetIP->setText(QStringLiteral("127.0.0.1"));
    QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
    EXPECT_FALSE(form->ui->ConnectBtn->isEnabled()); // while the attempt is under way
    ASSERT_TRUE(WaitFor([&] { return driver.Boxes().size() == 1; }));
    EXPECT_EQ(driver.Boxes()[0].text, QStringLiteral("接続できませんでした"));
    EXPECT_EQ(driver.Boxes()[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(driver.Boxes()[0].caption, QStringLiteral("Pondrel"));
    ASSERT_TRUE(WaitFor([&] { return form->ui->ConnectBtn->isEnabled(); }));
    EXPECT_EQ(form->ui->StatusBar->PanelText(0), QStringLiteral("未接続"));
    EXPECT_FALSE(form->ClientSocket.Active());
}

} // namespace
} // namespace pondrel::testing
