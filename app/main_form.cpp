#include "app/main_form.h"

#include "about/about_box.h"
#include "app/forms.h"
#include "app/language.h"
#include "cg/cg.h"
#include "discovery/address_functions.h"
#include "discovery/zq_select_dlg.h"
#include "link/messages.h"
#include "platform/files/file_save.h"
#include "platform/qt/application.h"
#include "platform/qt/form_font.h"
#include "platform/qt/message_box.h"
#include "render/screenshot.h"
#include "ui_main_form.h"

#include <stdexcept>

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace pondrel {

namespace {

constexpr std::uint16_t InstrumentPort = 2000;

// The width of the window, frame included, that the first status panel leaves to the second.
constexpr int StatusPanelReserve = 120;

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

TMainForm::TMainForm(const Parameters& parameters, NetworkServices& services, QWidget* owner)
    : QWidget(owner), ui(std::make_unique<Ui::TMainForm>()), Services(services) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(FormFont(11));
    ui->LtargetIP->setFont(FixedFont(11)); // the form file's "Courier New"
    ui->Label1->adjustSize();
    SaveDialog.DefaultExt = QStringLiteral("bmp");
    ConnectHandlers();

    // From here the steps follow the program's start-up order. Only the language's place matters
    // (see below); the others keep theirs so that the order stays the known one, though the queue
    // and the port could be set anywhere.
    // The language comes before everything else that the constructor sets: the texts of the
    // English module replace the form file's, and must overwrite nothing of what follows.
    // Installing the module's translator only posts the language change to the forms; it is
    // handled once the event loop runs, after this constructor, so the texts are applied here at
    // once, and the later event applies the same texts again (Retranslate keeps the address).
    SelectResource(FindCmdLineSwitch(parameters, "enu"));
    Retranslate();
    SwitchesInForce = ReadSwitches(parameters);
    ui->LtargetIP->setText(QString::fromStdString(SwitchesInForce.PresetTargetAddress));
    // PacketList, the receive queue, is a member and starts empty.
    SetStatus(LoadResString(Str_NotConnected));
    ui->ScreenShotBtn->setEnabled(false);
    ClientSocket.SetPort(InstrumentPort);
    Drawing = std::make_unique<Renderer>(SwitchesInForce.Render(), *this);
    Supervision =
        std::make_unique<LinkSupervision>(TimeoutTimer, ResTimer, SwitchesInForce.NoTimeout, *this);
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
    // The form file's caption of LtargetIP is a placeholder; the window shows the target there.
    const QString target = ui->LtargetIP->text();
    ui->retranslateUi(this);
    ui->LtargetIP->setText(target);
    ui->Label1->adjustSize(); // the label takes the size of its text
}

void TMainForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QWidget::changeEvent(event);
}

void TMainForm::SetStatus(const QString& text) {
    if (!text.isEmpty()) {
        StatusText = text;
    }
    ui->StatusBar->SetPanelText(0, StatusText);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle(); window != nullptr && window != WatchedWindow) {
        window->installEventFilter(this);
        WatchedWindow = window;
    }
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

// A window manager frames the window only once it has been shown: until then the outer width is
// the client width, and the status bar's resize has sized panel 0 by that. The frame need not
// come with a move or resize of the client (the client stays where it is and the frame is put
// around it), so the window system's window is watched: once it is exposed, or moved or resized,
// the frame is known, and panel 0 follows it.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() &&
        (event->type() == QEvent::Expose || event->type() == QEvent::Move ||
         event->type() == QEvent::Resize) &&
        ui->StatusBar->PanelWidth(0) != OuterWidth() - StatusPanelReserve) {
        RunHandler([this] { StatusBarResize(); });
    }
    return QWidget::eventFilter(watched, event);
}

// The window's width with its frame. The window system's window knows the frame as soon as the
// window manager has told it; the widget's own figure follows only at the next move or resize.
int TMainForm::OuterWidth() const {
    const QWindow* window = windowHandle();
    return window != nullptr ? window->frameGeometry().width() : frameGeometry().width();
}

void TMainForm::StatusBarResize() {
    ui->StatusBar->SetPanelWidth(0, OuterWidth() - StatusPanelReserve);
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

// While the client is active the button closes it (the disconnect handling runs inside the
// close). Otherwise the selection dialog chooses the target, which is described and connected.
// The target label shows the chosen address at once, so that the next press presets the dialog
// with it whatever happens after.
void TMainForm::ConnectBtnClick() {
    if (ClientSocket.Active()) {
        ClientSocket.Close();
        return;
    }
    if (ZQSelectDlg == nullptr || ZQSelectDlg->Execute(ui->LtargetIP->text()) != 1) {
        return;
    }
    const QString address = ZQSelectDlg->GetTargetIP();
    ui->LtargetIP->setText(address);
    // An empty address would fail inside the open and leave the button disabled for good: it is
    // refused like a target that cannot be described.
    const QString description = address.isEmpty() ? QString() : GetTargetName(address);
    if (description.isEmpty()) {
        ErrorBox(this, ErrorCaption(), FormatText(LoadResString(Str_CantConnect), address));
        return;
    }
    SetStatus(FormatText(LoadResString(Str_Connecting), description));
    CodePage = ZQSelectDlg->GetCodePage();
    ClientSocket.SetHost(address);
    ClientSocket.Open();
    ui->ConnectBtn->setEnabled(false);
}

// Only a neighbour can answer ARP: an address outside every local subnet gets no request.
QString TMainForm::GetTargetName(const QString& address) {
    if (IsLocalSubnet(Services, address)) {
        return GetModelName(Services, address);
    }
    return FormatText(LoadResString(Str_GateWay), address);
}

void TMainForm::ClientSocketConnect() {
    ui->ConnectBtn->setText(LoadResString(Str_DisConnect));
    ui->ConnectBtn->setEnabled(true);
    ui->ScreenShotBtn->setEnabled(true);
}

void TMainForm::ClientSocketDisconnect() {
    ui->ScreenShotBtn->setEnabled(false);
    Supervision->Stop();
    ui->ConnectBtn->setText(LoadResString(Str_Connect));
    ui->ConnectBtn->setEnabled(true);
    SetStatus(LoadResString(Str_NotConnected));
    Drawing->FillBlack();
    ShowBackBuffer(Drawing->ScreenBmp);
    PacketList.DiscardPackets();
}

void TMainForm::ClientSocketError(ErrorEvent, int& errorCode) {
    ShowMessage(this, LoadResString(Str_ConnectErr));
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
    Supervision->TimeoutTimerTimer();
}

void TMainForm::ResTimerTimer() {
    Supervision->ResTimerTimer();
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
    Supervision->RestartTimeout();
}

void TMainForm::StartKeepAlive() {
    Supervision->StartKeepAlive();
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
                                Drawing->IsMono, SwitchesInForce.Render()));
}

} // namespace pondrel
