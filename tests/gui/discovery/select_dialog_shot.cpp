// Shows the selection dialog with a few simulated instruments, as the program would, and saves a
// picture of it: above, the dialog with a line chosen; below, the same with its list open.
//   select_dialog_shot OUTPUT.png [MODULE]
// With MODULE (an English resource module) the dialog is in English, without it in Japanese.
// The network is the tests' fakes: nothing is sent anywhere.
#include "app/language.h"
#include "tests/support/qt/fake_network.h"
#include "tests/support/qt/window_shot.h"
#include "ui_zq_select_dlg.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QScreen>
#include <QTimer>

using namespace pondrel;
using namespace pondrel::testing;

int main(int argc, char** argv) {
    WindowShot shot(argc, argv);
    if (!shot.Valid()) {
        return 2;
    }
    SelectResource(shot.ModuleGiven());

    FakeClock clock;
    FakeNetworkServices services(clock);
    for (const char* address : {"127.0.0.1", "10.1.2.3", "192.168.0.9"}) {
        services.AddAddress(address);
    }
    struct Instrument {
        const char* address;
        HardwareAddress hardware;
        const char* reply;
    };
    const Instrument instruments[] = {
        {"192.168.0.21", {0x0A, 0x6C, 0x3D, 0x00, 0x01, 0x2C}, "ZQ85,2.10"},
        {"192.168.0.7", {0x0A, 0x52, 0xE7, 0x03, 0x00, 0x07}, "ZQ62,1.05"},
        {"192.168.0.22", {0x0A, 0x52, 0xE7, 0x01, 0x00, 0xA3}, "version"},
        {"192.168.0.130", {0x0A, 0x52, 0xE7, 0x09, 0x12, 0x34}, "ZQ93,3.01"},
    };
    auto udp = std::make_unique<FakeUdpClient>(clock);
    FakeUdpClient* client = udp.get();
    for (const Instrument& instrument : instruments) {
        services.AnswerArp(Ip(instrument.address), instrument.hardware);
    }
    client->Responders.push_back([&](const Request& request) {
        if (request.kind != Request::Broadcast) {
            return;
        }
        for (const Instrument& instrument : instruments) {
            client->Waiting.push_back(
                {QByteArray(instrument.reply), QString::fromLatin1(instrument.address)});
        }
    });

    TZQSelectDlg dialog(true, services, std::move(udp), clock.Function());
    dialog.show();
    dialog.ui->IPadrs->setText(QStringLiteral("192.168.0.40"));
    QTimer::singleShot(300, [&] {
        dialog.ui->CBList->setCurrentIndex(1);
        dialog.CBListChange();
    });
    QImage chosen;
    QTimer::singleShot(600, [&] {
        chosen = dialog.grab().toImage();
        dialog.ui->CBList->showPopup();
    });
    QTimer::singleShot(1000, [&] {
        // The popup is a window of its own: the screen holds both.
        const QRect dialogArea = dialog.frameGeometry();
        const QRect popupArea = dialog.ui->CBList->view()->window()->frameGeometry();
        const QRect area = dialogArea.united(popupArea).adjusted(-1, -1, 1, 1);
        const QImage open = dialog.screen()
                                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                .toImage();
        QImage picture(std::max(chosen.width(), open.width()), chosen.height() + 8 + open.height(),
                       QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.drawImage(0, 0, chosen);
        painter.drawImage(0, chosen.height() + 8, open);
        painter.end();
        shot.Save(picture);
    });
    return shot.Run();
}
