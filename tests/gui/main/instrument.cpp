#include "tests/gui/main/instrument.h"

#include "tests/gui/platform/modal_driver.h"
#include "ui_main_form.h"

#include <QTest>

namespace pondrel::testing {

namespace {

void Put16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void Put32(Bytes& bytes, std::uint32_t value) {
    Put16(bytes, static_cast<std::uint16_t>(value >> 16));
    Put16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
}

Bytes CmdRecord(std::uint16_t command, std::uint16_t a, std::uint16_t b, std::uint32_t c) {
    Bytes r;
    Put16(r, command);
    Put16(r, a);
    Put16(r, b);
    Put16(r, 0);
    Put32(r, c);
    return r;
}

} // namespace

Bytes SetupRecord(std::uint16_t width, std::uint16_t height, std::uint32_t colourCapability) {
    return CmdRecord(0x1000, width, height, colourCapability);
}

Bytes ClearRecord(std::uint32_t colour) {
    return CmdRecord(0x1001, 0, 0, colour);
}

Bytes RectRecord(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                 std::uint32_t frame, std::uint32_t fill) {
    Bytes r;
    Put16(r, 0x1004);
    Put16(r, x1);
    Put16(r, y1);
    Put16(r, x2);
    Put16(r, y2);
    Put16(r, 0);
    Put32(r, frame);
    Put32(r, fill);
    return r;
}

Bytes Packet(std::initializer_list<Bytes> records) {
    Bytes payload;
    for (const Bytes& record : records) {
        payload.insert(payload.end(), record.begin(), record.end());
    }
    Bytes packet = {'L', 'C', 'D', 'S'};
    Put16(packet, static_cast<std::uint16_t>(payload.size()));
    Put16(packet, 0);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

Instrument::Instrument() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
}

bool Instrument::Accept() {
    if (!WaitFor([&] { return server_.hasPendingConnections(); })) {
        return false;
    }
    link_.reset(server_.nextPendingConnection());
    return true;
}

void Instrument::Send(const Bytes& bytes) {
    link_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    link_->flush();
}

void Instrument::Hangup() {
    link_->disconnectFromHost();
}

QByteArray Instrument::Received() {
    QCoreApplication::processEvents();
    if (link_) {
        received_ += link_->readAll();
    }
    return received_;
}

void MainWindowTest::SetUp() {
    form = std::make_unique<TMainForm>(Arguments());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void MainWindowTest::Connect() {
    form->ClientSocket.SetPort(instrument.Port());
    form->ui->LtargetIP->setText(QStringLiteral("127.0.0.1"));
    QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
    ASSERT_TRUE(instrument.Accept());
    ASSERT_TRUE(WaitFor([&] { return form->ClientSocket.Active(); }));
}

void MainWindowTest::Draw(const Bytes& packet) {
    const auto before = form->ui->Img->Pixels();
    const int width = form->ui->Img->PictureWidth();
    instrument.Send(packet);
    ASSERT_TRUE(WaitFor([&] {
        return form->ui->Img->PictureWidth() != width || form->ui->Img->Pixels() != before;
    }));
}

} // namespace pondrel::testing
