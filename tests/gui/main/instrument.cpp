/*
 * Builds drawing records and whole packets with the link's record writer, plays the instrument on
 * a loopback TCP server, and prepares the main window fixture. SetUp registers a loopback address
 * and an instrument with the rig, makes the window and its select dialog, and waits until the
 * window is exposed. Connect points the window's socket at the server's port and clicks the
 * connect button while a modal driver confirms the dialog and any message box. Draw and Received
 * then move bytes both ways over the accepted link.
 */
#include "tests/gui/main/instrument.h"

#include "link/record_writer.h"
#include "tests/gui/platform/modal_driver.h"
#include "ui_main_form.h"

#include <sys/socket.h>

#include <QTest>

namespace pondrel::testing {

Bytes SetupRecord(std::uint16_t width, std::uint16_t height, std::uint32_t colourCapability) {
    // Each helper starts a fresh writer, so one call yields the bytes of exactly one record.
    return RecordWriter().Setup(width, height, colourCapability).Bytes();
}

Bytes ClearRecord(std::uint32_t colour) {
    return RecordWriter().Clear(colour).Bytes();
}

Bytes RectRecord(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                 std::uint32_t frame, std::uint32_t fill) {
    return RecordWriter().Rect(x1, y1, x2, y2, frame, fill).Bytes();
}

Bytes Packet(std::initializer_list<Bytes> records) {
    // Records are copied raw in the order given and framed once, so all of them travel in one
    // packet.
    RecordWriter payload;
    for (const Bytes& record : records) {
        payload.Raw(record);
    }
    return FramePacket(payload.Bytes());
}

Instrument::Instrument() {
    // Port 0 lets the system pick a free port, which Port() reports to the window.
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
}

bool Instrument::Accept() {
    if (!WaitFor([&] { return server_.hasPendingConnections(); })) {
        return false;
    }
    // The link takes ownership of the pending socket; a second Accept would replace and destroy
    // the first link.
    link_.reset(server_.nextPendingConnection());
    return true;
}

void Instrument::Send(const Bytes& bytes) {
    // Needs a prior successful Accept, since link_ is empty until then.
    link_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    link_->flush();
}

void Instrument::Hangup() {
    // An orderly close (FIN) whatever the window's setup reply left unread here: closing a socket
    // with unread bytes would send a reset, which the window rightly reports as a failure.
    ::shutdown(static_cast<int>(link_->socketDescriptor()), SHUT_WR);
}

QByteArray Instrument::Received() {
    // Pending socket events are processed first so that newly arrived bytes reach the socket
    // before readAll.
    QCoreApplication::processEvents();
    if (link_) {
        // Bytes accumulate, so each call returns everything since the link opened, not just what
        // came since the last call.
        received_ += link_->readAll();
    }
    return received_;
}

void MainWindowTest::SetUp() {
    rig.services.AddAddress("127.0.0.1", "255.0.0.0");
    rig.AddInstrument("127.0.0.1", HardwareAddress{0x0A, 0x52, 0xE7, 0x03, 0x01, 0x02},
                      "ZQ62,3.10");
    form = std::make_unique<TMainForm>(Arguments(), rig.services);
    // The dialog is made with the window's zone-mode switch, so fixtures whose Arguments change
    // that switch get a matching dialog.
    ZQSelectDlg = &rig.Make(form->ProgramSwitches().ZoneMode);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void MainWindowTest::TearDown() {
    ZQSelectDlg = nullptr;
}

ModalDriver::Answer MainWindowTest::ConfirmTheDialog() {
    // Only the select dialog and message boxes are answered; any other modal is left as it is.
    return [](QWidget* modal) {
        if (auto* dialog = qobject_cast<TZQSelectDlg*>(modal)) {
            QTest::mouseClick(dialog->ui->OKBtn, Qt::LeftButton);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            ModalDriver::Press(box, QMessageBox::Ok);
        }
    };
}

void MainWindowTest::Connect() {
    form->ClientSocket.SetPort(instrument.Port());
    form->ui->LtargetIP->setText(QStringLiteral("127.0.0.1"));
    ModalDriver driver(ConfirmTheDialog());
    QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
    ASSERT_TRUE(instrument.Accept());
    ASSERT_TRUE(WaitFor([&] { return form->ClientSocket.Active(); }));
}

void MainWindowTest::Draw(const Bytes& packet) {
    // The picture's pixels and width are taken before sending, because the wait below compares
    // against them.
    const auto before = form->ui->Img->Pixels();
    const int width = form->ui->Img->PictureWidth();
    instrument.Send(packet);
    // The wait ends when either the width or the pixels differ, so a packet that leaves the
    // picture unchanged fails here.
    ASSERT_TRUE(WaitFor([&] {
        return form->ui->Img->PictureWidth() != width || form->ui->Img->Pixels() != before;
    }));
}

} // namespace pondrel::testing
