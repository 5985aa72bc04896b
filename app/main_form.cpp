#include "app/main_form.h"

#include "about/about_box.h"
#include "app/forms.h"
#include "app/language.h"
#include "link/messages.h"
#include "platform/application.h"
#include "platform/file_save.h"
#include "platform/form_font.h"
#include "platform/message_box.h"
#include "render/screenshot.h"
#include "ui_main_form.h"

#include <stdexcept>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QShowEvent>

namespace pondrel {

namespace {

constexpr std::uint16_t InstrumentPort = 2000;
constexpr int TimeoutInterval = 10000;
constexpr int KeepAliveInterval = 2000;

// The string table's texts carry one "%s" for one text argument.
QString FormatText(const QString& pattern, const QString& argument) {
    QString text = pattern;
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0) {
        text.replace(at, 2, argument);
    }
    return text;
}

void Send(pondrel::ClientSocket& socket, const OutgoingMessage& message) {
    socket.SendBuf(message.data(), static_cast<int>(message.size()));
}

} // namespace

TMainForm::TMainForm(const Parameters& parameters, QWidget* owner)
    : QWidget(owner), ui(std::make_unique<Ui::TMainForm>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(FormFont(11));
    QFont addressFont = ui->LtargetIP->font(); // the form file's "Courier New"
    addressFont.setPixelSize(11);
    ui->LtargetIP->setFont(addressFont);
    ui->Label1->adjustSize();
    SaveDialog.DefaultExt = QStringLiteral("bmp");
    ConnectHandlers();

    StatusText.clear();
    // Before anything else is set: re-applying the English texts must overwrite nothing that
    // the steps below set. Only this form exists yet, so it is the only one to re-apply.
    SelectResource(FindCmdLineSwitch(parameters, "enu"), [this] { Retranslate(); });
    InitProgramSwitches(ReadSwitches(parameters));
    ui->LtargetIP->setText(QString());
    ui->LtargetIP->setText(QString::fromStdString(ProgramSwitches().PresetTargetAddress));
    // PacketList, the receive queue, is a member and starts empty.
    SetStatus(LoadResString(_NotConnected));
    ui->ScreenShotBtn->setEnabled(false);
    ClientSocket.SetPort(InstrumentPort);
    Drawing = std::make_unique<Renderer>(ProgramSwitches(), *this);
}

TMainForm::~TMainForm() {
    FormDestroy();
}

void TMainForm::ConnectHandlers() {
    auto click = [this](QPushButton* button, void (TMainForm::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    };
    click(ui->AboutBtn, &TMainForm::AboutBtnClick);
    click(ui->ConnectBtn, &TMainForm::ConnectBtnClick);
    click(ui->ScreenShotBtn, &TMainForm::ScreenShotBtnClick);
    click(ui->ExitBtn, &TMainForm::ExitBtnClick);
    ui->Img->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                  int y) { ImgMouseDown(button, shift, x, y); };
    ui->StatusBar->OnResize = [this] { StatusBarResize(); };

    ClientSocket.OnConnect = [this] { ClientSocketConnect(); };
    ClientSocket.OnDisconnect = [this] { ClientSocketDisconnect(); };
    ClientSocket.OnRead = [this] { ClientSocketRead(); };
    ClientSocket.OnError = [this](ErrorEvent event, int& code) { ClientSocketError(event, code); };
    TimeoutTimer.OnTimer = [this] { TimeoutTimerTimer(); };
    ResTimer.OnTimer = [this] { ResTimerTimer(); };
    Timer_proc_packet.OnTimer = [this] { Timer_proc_packetTimer(); };
}

void TMainForm::Retranslate() {
    ui->retranslateUi(this);
    ui->Label1->adjustSize(); // the label takes the size of its text
}

void TMainForm::SetStatus(const QString& text) {
    if (!text.isEmpty()) {
        StatusText = text;
    }
    ui->StatusBar->SetPanelText(0, StatusText);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        RunHandler([this] { FormShow(); });
    }
}

void TMainForm::FormShow() {
    if (AboutBox != nullptr) {
        AboutBox->SetProgramIcon(QApplication::windowIcon());
    }
    Drawing->ScreenWidth = 320;
    Drawing->ScreenHeight = 240;
    FitClientToScreen(Drawing->ScreenWidth, Drawing->ScreenHeight);
    if (const QScreen* shown = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shown->availableGeometry().center());
        move(frame.topLeft());
    }
    ui->ConnectBtn->setFocus();
}

// Panel1 keeps to the left edge and the status bar to the bottom, whatever the client size.
void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int barHeight = ui->StatusBar->height();
    ui->StatusBar->setGeometry(0, height() - barHeight, width(), barHeight);
    ui->Panel1->setGeometry(0, 0, ui->Panel1->width(), height() - barHeight);
}

void TMainForm::StatusBarResize() {
    ui->StatusBar->SetPanelWidth(0, frameGeometry().width() - 120);
}

// The screen size comes from the instrument. Like the platform that the program grew up on, the
// window grows no larger than the desktop: a hostile size of 65535 x 65535 would otherwise ask the
// window system for a window, and a backing store, of gigabytes.
void TMainForm::FitClientToScreen(int screenWidth, int screenHeight) {
    QSize client(ui->Panel1->width() + screenWidth, ui->StatusBar->height() + screenHeight);
    if (const QScreen* shown = screen()) {
        client = client.boundedTo(shown->virtualSize());
    }
    setFixedSize(client);
}

void TMainForm::AboutBtnClick() {
    if (AboutBox != nullptr) {
        AboutBox->exec();
    }
}

void TMainForm::ExitBtnClick() {
    close();
}

void TMainForm::FormDestroy() {
    PacketList.DiscardPackets();
}

// While the link is up the button closes it. Choosing the target comes with the selection
// dialog; until then the button connects to the address in the target label.
void TMainForm::ConnectBtnClick() {
    if (ClientSocket.Active()) {
        ClientSocket.Close();
        return;
    }
    const QString address = ui->LtargetIP->text();
    if (address.isEmpty()) {
        return;
    }
    SetStatus(FormatText(LoadResString(_Connecting), address));
    ClientSocket.SetHost(address);
    ClientSocket.Open();
    ui->ConnectBtn->setEnabled(false);
}

void TMainForm::ClientSocketConnect() {
    ui->ConnectBtn->setText(LoadResString(_DisConnect));
    ui->ConnectBtn->setEnabled(true);
    ui->ScreenShotBtn->setEnabled(true);
}

void TMainForm::ClientSocketDisconnect() {
    ui->ScreenShotBtn->setEnabled(false);
    TimeoutTimer.SetEnabled(false);
    ResTimer.SetEnabled(false);
    ui->ConnectBtn->setText(LoadResString(_Connect));
    ui->ConnectBtn->setEnabled(true);
    SetStatus(LoadResString(_NotConnected));
    Drawing->FillBlack();
    ShowBackBuffer(Drawing->ScreenBmp);
    PacketList.DiscardPackets();
}

void TMainForm::ClientSocketError(ErrorEvent, int& errorCode) {
    ShowMessage(this, LoadResString(_ConnectErr));
    errorCode = 0;
    ClientSocketDisconnect();
}

void TMainForm::ClientSocketRead() {
    PacketList.ClientSocketRead(ClientSocket);
}

void TMainForm::Timer_proc_packetTimer() {
    PacketList.Drain([this](bool enabled) { Timer_proc_packet.SetEnabled(enabled); },
                     [this](PacketItem& item) { Drawing->ProcPacket(item); });
}

void TMainForm::TimeoutTimerTimer() {
    TimeoutTimer.SetEnabled(false);
    ConnectBtnClick();
}

void TMainForm::ResTimerTimer() {
    SendAlive();
}

void TMainForm::SendAlive() {
    Send(ClientSocket, BuildKeepAlive());
}

void TMainForm::ImgMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    if (!ClientSocket.Active() || button != Qt::LeftButton) {
        return;
    }
    Send(ClientSocket, BuildTouch(x, y));
}

void TMainForm::SendToInstrument(const OutgoingMessage& message) {
    Send(ClientSocket, message);
}

void TMainForm::RestartTimeout() {
    TimeoutTimer.SetEnabled(false);
    if (ProgramSwitches().NoTimeout) {
        return;
    }
    TimeoutTimer.SetInterval(TimeoutInterval);
    TimeoutTimer.SetEnabled(true);
}

void TMainForm::StartKeepAlive() {
    if (ProgramSwitches().NoTimeout) {
        return;
    }
    ResTimer.SetInterval(KeepAliveInterval);
    ResTimer.SetEnabled(true);
}

void TMainForm::ShowBackBuffer(const Surface& screen) {
    ui->Img->SetPicture(screen.Width(), screen.Height(), [&](int y) { return screen.Row(y); });
}

// The copy is taken before the dialog opens: while it is open the link goes on drawing, or
// drops and blacks the picture, and none of that may reach the file. The screen size and the
// colour mode are those in force when the dialog closes. Cutting, the pixel format and the frame
// of the black-on-white mode are EncodeScreenshot's work.
void TMainForm::ScreenShotBtnClick() {
    const std::vector<std::uint32_t> copy = ui->Img->Pixels();
    const PixelView picture{copy.data(), ui->Img->PictureWidth(), ui->Img->PictureHeight(),
                            ui->Img->PictureWidth()};
    // The dialog's texts are the form's, in the language in force.
    SaveDialog.Title = property("SaveDialogTitle").toString();
    SaveDialog.Filter = property("SaveDialogFilter").toString();
    if (!SaveDialog.Execute(this)) {
        return;
    }
    SaveToFile(SaveDialog.FileName,
               EncodeScreenshot(picture, Drawing->ScreenWidth, Drawing->ScreenHeight,
                                Drawing->IsMono, ProgramSwitches()));
}

} // namespace pondrel
