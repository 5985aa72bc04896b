#pragma once

// What the main window's tests need around it: an instrument stand-in on 127.0.0.1 that sends
// drawing records and keeps what the window sends, the records in wire order (made by the link's
// record writer), and a main window of each test's own.

#include "app/forms.h"
#include "app/main_form.h"
#include "tests/support/qt/dialog_rig.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

namespace pondrel::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes SetupRecord(std::uint16_t width, std::uint16_t height, std::uint32_t colourCapability);
Bytes ClearRecord(std::uint32_t colour);
Bytes RectRecord(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                 std::uint32_t frame, std::uint32_t fill);
Bytes Packet(std::initializer_list<Bytes> records);

// Whether the window's picture is its back buffer, pixel for pixel: as the picture's readers
// give it (what a screenshot saves) and as it paints (grab() paints it anew). On failure, the
// first pixel that differs.
::testing::AssertionResult PictureIsTheBackBuffer(TMainForm& form);

class Instrument {
public:
    // Listens on a free port of the address (127.0.0.1 unless given).
    explicit Instrument(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));

    std::uint16_t Port() const { return server_.serverPort(); }
    // Waits for the window's connection.
    bool Accept();
    void Send(const Bytes& bytes);
    // Closes the link from the instrument's side, in an orderly way.
    void Hangup();
    // Resets the link from the instrument's side (RST), as a failing instrument does.
    void Reset();
    // Everything received so far.
    QByteArray Received();

private:
    QTcpServer server_;
    std::unique_ptr<QTcpSocket> link_;
    QByteArray received_;
};

// A fixture with one shown main window, made from Arguments(), and a selection dialog on fake
// network services: 127.0.0.1 is a local address, where a ZQ-62 of unit number 258 answers ARP
// and "version".
class MainWindowTest : public ::testing::Test {
protected:
    virtual Parameters Arguments() const { return {}; }
    void SetUp() override;
    void TearDown() override;

    // Connects the window to the instrument by the connect button: the dialog confirms the typed
    // address 127.0.0.1.
    void Connect();
    // Answers the modal windows of a press of the connect button: OK in the selection dialog, the
    // first button of a message box.
    static ModalDriver::Answer ConfirmTheDialog();
    // Sends a packet and waits until the picture has taken it.
    void Draw(const Bytes& packet);

    DialogRig rig;
    std::unique_ptr<TMainForm> form;
    Instrument instrument;
};

} // namespace pondrel::testing
