#pragma once

// The main window: the picture of the instrument's screen, the buttons beside it, the status bar
// below, and the components that serve the link (the TCP client, the receive queue, the three
// timers) and the screenshot (the save dialog). The drawing itself is done by the Renderer that
// the window owns; the window is its RenderHost.
//
// Handlers keep the names by which the rest of the program knows them. Every handler is entered
// through RunHandler: an exception that leaves one is shown and the program goes on.

#include "app/switches.h"
#include "link/link_supervision.h"
#include "link/packet_queue.h"
#include "platform/net/network_services.h"
#include "platform/qt/client_socket.h"
#include "platform/qt/save_dialog.h"
#include "platform/qt/timer.h"
#include "render/renderer.h"

#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace Ui {
class TMainForm;
}

namespace pondrel {

class TMainForm : public QWidget, public RenderHost, public LinkSupervisionHost {
    Q_OBJECT

public:
    // The command-line parameters, without the program's path: they choose the language and set
    // the window's switches, which it reads once, here, and keeps unchanged. The network
    // services describe a target before it is connected (its model by ARP, or the gateway); they
    // must outlive the window.
    TMainForm(const Parameters& parameters, NetworkServices& services, QWidget* owner = nullptr);
    ~TMainForm() override;

    // The switches read from the parameters: the link, the renderer and the screenshot follow
    // them, and the selection dialog is handed ZoneMode from here.
    const Switches& ProgramSwitches() const { return SwitchesInForce; }

    // The controls of the form file: Img, Panel1, Label1, LtargetIP, AboutBtn, ConnectBtn,
    // ScreenShotBtn, ExitBtn, StatusBar.
    std::unique_ptr<Ui::TMainForm> ui;

    // Components of the form. The client's port is 2000.
    pondrel::ClientSocket ClientSocket;
    pondrel::SaveDialog SaveDialog;
    Timer TimeoutTimer{0, false};
    Timer ResTimer{0, false};
    Timer Timer_proc_packet{50, true};

    // The receive buffer and the queue of received packets.
    PacketQueue PacketList;
    // The back buffer ScreenBmp and the drawing state (CurX, CurY, ScreenWidth, ScreenHeight,
    // IsMono, IsColor16); made by the constructor once the switches are known.
    std::unique_ptr<Renderer> Drawing;
    // The receive time-out and the keep-alive on TimeoutTimer and ResTimer.
    std::unique_ptr<LinkSupervision> Supervision;
    // The last non-empty status text.
    QString StatusText;

    // Shows text in the first status panel; an empty text shows the last non-empty one again.
    void SetStatus(const QString& text);

    // Handlers.
    void FormShow();
    void FormDestroy();
    void StatusBarResize();
    void AboutBtnClick();
    void ExitBtnClick();
    void ConnectBtnClick() override;
    void ScreenShotBtnClick();
    void ImgMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void ClientSocketConnect();
    void ClientSocketDisconnect();
    void ClientSocketError(ErrorEvent errorEvent, int& errorCode);
    void ClientSocketRead();
    void Timer_proc_packetTimer();
    void TimeoutTimerTimer();
    void ResTimerTimer();
    void SendAlive() override;

    // The description of a target: on a local subnet the model that ARP names (or the hardware
    // address as text, or "" without an answer), otherwise the gateway text with the address.
    QString GetTargetName(const QString& address);

    // RenderHost.
    void SendToInstrument(const OutgoingMessage& message) override;
    void RestartTimeout() override;
    void StartKeepAlive() override;
    void FitClientToScreen(int screenWidth, int screenHeight) override;
    void ShowBackBuffer(const Surface& screen) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Re-applies the form file's texts in the language in force, keeping what the window shows
    // of its own (the target address).
    void Retranslate();
    void ConnectHandlers();
    int OuterWidth() const;

    Switches SwitchesInForce;
    NetworkServices& Services;
    // The window system's window, watched for its frame.
    QPointer<QWindow> WatchedWindow;
};

} // namespace pondrel
