/*
 * Builds the records and framed packets the tests send, plays the instrument's end of the link
 * through a local TCP server, and provides the main window fixture. MainWindowTest::SetUp
 * registers a local address and one instrument in the rig, makes the form from Arguments(), and
 * shows it. Connect points the form's socket at the instrument's port, clicks Connect while a
 * ModalDriver answers the dialogs, then waits for the instrument to accept and the socket to turn
 * active. Draw sends a packet and waits for the picture to change. Send, Hangup and Reset use
 * link_ directly, so Accept must have succeeded first.
 */
#include "tests/gui/app/instrument.h"

#include "link/record_writer.h"
#include "tests/support/qt/modal_driver.h"
#include "ui_main_form.h"

#include <cstdio>
#include <string>
#include <sys/socket.h>

#include <QImage>
#include <QTest>

namespace pondrel::testing {

Bytes SetupRecord(std::uint16_t width, std::uint16_t height, std::uint32_t colourCapability) {
    return RecordWriter().Setup(width, height, colourCapability).Bytes();
}

Bytes ClearRecord(std::uint32_t colour) {
    return RecordWriter().Clear(colour).Bytes();
}

Bytes RectRecord(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                 std::uint32_t frame, std::uint32_t fill) {
    return RecordWriter().Rect(x1, y1, x2, y2, frame, fill).Bytes();
}

// Each record is copied raw into one payload and framed once, so a single packet carries all of
// them in the given order.
Bytes Packet(std::initializer_list<Bytes> records) {
    RecordWriter payload;
    for (const Bytes& record : records) {
        payload.Raw(record);
    }
    return FramePacket(payload.Bytes());
}

namespace {

// Eleven bytes hold "0x", eight hex digits and the terminator, so 0xFF prints as "0x000000FF".
std::string Hex(std::uint32_t colour) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", colour);
    return text;
}

} // namespace

::testing::AssertionResult PictureIsTheBackBuffer(TMainForm& form) {
    const Picture& picture = *form.ui->Img;
    const Surface& back = form.Drawing->ScreenBmp;
    const int width = back.Width(), height = back.Height();
    // The size check comes first so the indexing below stays inside Pixels().
    if (picture.PictureWidth() != width || picture.PictureHeight() != height ||
        picture.Pixels().size() != static_cast<std::size_t>(width) * height) {
        return ::testing::AssertionFailure()
               << "the picture is " << picture.PictureWidth() << " x " << picture.PictureHeight()
               << " with " << picture.Pixels().size() << " pixels";
    }
    // The painting may be larger than the picture; only its top-left width by height pixels are
    // compared.
    const QImage painted = form.ui->Img->grab().toImage();
    if (painted.width() < width || painted.height() < height) {
        return ::testing::AssertionFailure()
               << "the painted picture is " << painted.width() << " x " << painted.height();
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const WindowColor c = back.Pixel(x, y);
            const std::uint32_t shown = picture.Pixels()[static_cast<std::size_t>(y) * width + x];
            // The back buffer keeps red in the low byte, so 0x00332211 must paint as qRgb(0x11,
            // 0x22, 0x33).
            const QRgb expected =
                qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                     static_cast<int>((c >> 16) & 0xFF));
            if (shown != c || painted.pixel(x, y) != expected) {
                return ::testing::AssertionFailure()
                       << "at " << x << "," << y << " the back buffer holds " << Hex(c)
                       << ", the picture " << Hex(shown) << ", its painting "
                       << Hex(painted.pixel(x, y));
            }
        }
    }
    return ::testing::AssertionSuccess();
}

Instrument::Instrument(const QHostAddress& address) {
    // Port 0 leaves the choice of a free port to the system.
    EXPECT_TRUE(server_.listen(address, 0));
}

bool Instrument::Accept() {
    // Returns false when WaitFor gives up before a connection is pending.
    if (!WaitFor([&] { return server_.hasPendingConnections(); })) {
        return false;
    }
    // Any earlier link is released and replaced by the new socket.
    link_.reset(server_.nextPendingConnection());
    return true;
}

void Instrument::Send(const Bytes& bytes) {
    link_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    link_->flush();
}

void Instrument::Hangup() {
    // An orderly close (FIN) whatever the window's setup reply left unread here: closing a socket
    // with unread bytes would send a reset, which the window rightly reports as a failure.
    ::shutdown(static_cast<int>(link_->socketDescriptor()), SHUT_WR);
}

void Instrument::Reset() {
    // A close with a linger time of 0 sends a reset in place of the FIN.
    const linger now{1, 0};
    ::setsockopt(static_cast<int>(link_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now,
                 sizeof now);
    link_->abort();
}

QByteArray Instrument::Received() {
    // Events are processed first so bytes already on the socket reach it; without a link the bytes
    // gathered so far are returned.
    QCoreApplication::processEvents();
    if (link_) {
        // Bytes are appended, so each call returns everything read since the link was accepted.
        received_ += link_->readAll();
    }
    return received_;
}

void MainWindowTest::SetUp() {
    rig.services.AddAddress("127.0.0.1", "255.0.0.0");
    rig.AddInstrument("127.0.0.1", HardwareAddress{0x0A, 0x52, 0xE7, 0x03, 0x01, 0x02},
                      "ZQ62,3.10");
    form = std::make_unique<TMainForm>(Arguments(), rig.services);
    // The dialog is made from the zone mode the form read from its switches, so this must follow
    // the form's construction.
    ZQSelectDlg = &rig.Make(form->ProgramSwitches().ZoneMode);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void MainWindowTest::TearDown() {
    // The pointer is cleared so nothing outlives this fixture's rig through it.
    ZQSelectDlg = nullptr;
}

ModalDriver::Answer MainWindowTest::ConfirmTheDialog() {
    // Modals that are neither the selection dialog nor a message box are left unanswered.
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
    // The wait ends on a new width or changed pixels, so a packet that changes neither makes the
    // assertion fail.
    const auto before = form->ui->Img->Pixels();
    const int width = form->ui->Img->PictureWidth();
    instrument.Send(packet);
    ASSERT_TRUE(WaitFor([&] {
        return form->ui->Img->PictureWidth() != width || form->ui->Img->Pixels() != before;
    }));
}

} // namespace pondrel::testing
