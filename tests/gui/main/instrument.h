#pragma once

// What the main window's tests need around it: an instrument stand-in on 127.0.0.1 that sends
// drawing records and keeps what the window sends, the records in wire order (made by the link's
// record writer), and a main window of each test's own.

#include "app/main_form.h"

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

class Instrument {
public:
    Instrument();

    std::uint16_t Port() const { return server_.serverPort(); }
    // Waits for the window's connection.
    bool Accept();
    void Send(const Bytes& bytes);
    // Closes the link from the instrument's side, in an orderly way.
    void Hangup();
    // Everything received so far.
    QByteArray Received();

private:
    QTcpServer server_;
    std::unique_ptr<QTcpSocket> link_;
    QByteArray received_;
};

// A fixture with one shown main window, made from Arguments().
class MainWindowTest : public ::testing::Test {
protected:
    virtual Parameters Arguments() const { return {}; }
    void SetUp() override;

    // Connects the window to the instrument by the connect button.
    void Connect();
    // Sends a packet and waits until the picture has taken it.
    void Draw(const Bytes& packet);

    std::unique_ptr<TMainForm> form;
    Instrument instrument;
};

} // namespace pondrel::testing
