#pragma once

// Fakes of what the selection dialog talks to: a scripted UDP client on the fake clock, and the
// network services (tests/support/fake_network_services.h). Nothing here opens a socket.
//
// Time: every receive moves the clock by the time it waited (the arrival of its datagram, or its
// whole time-out), and every ARP request by the services' arpDelay; nothing else moves it. So a
// scan's timing is exact and a test can check each wait against its bound.

#include "discovery/address_functions.h"
#include "discovery/zq_select_dlg.h"
#include "platform/net/network_services.h"
#include "platform/net/udp_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_network_services.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

namespace pondrel::testing {

// One datagram on its way: its bytes, its sender and how long after a receive begins it arrives
// (a later receive waits only for what is left of that).
struct Datagram {
    QByteArray bytes;
    QString sender;
    std::uint16_t senderPort = 2002;
    Milliseconds delay{1};
};

// What the dialog sent: a broadcast (to `address`, "" for 255.255.255.255) or a datagram to
// Host and Port.
struct Request {
    enum Kind { Broadcast, Send } kind = Broadcast;
    QByteArray bytes; // as the encoding made them
    QString address;
    std::uint16_t port = 0;
    bool busyCursor = false; // an override cursor was set while it went out
    long long at = 0;        // clock time
    QString boundIP;         // the address the socket was bound to
};

struct Receive {
    int timeoutMs;
    long long at; // clock time when it began
    bool withSender;
};

class FakeUdpClient : public UdpClient {
public:
    explicit FakeUdpClient(FakeClock& clock) : clock_(clock) {}

    // Datagrams that will arrive, in their order.
    std::deque<Datagram> Waiting;
    // Runs for every request sent; typically queues the replies.
    std::vector<std::function<void(const Request&)>> Responders;
    // When set and nothing waits, each receive is offered the datagram it returns.
    std::function<std::optional<Datagram>()> Flood;
    // Runs before each operation ("open", "close", "broadcast", "send", "receive"); a test
    // throws UdpError from it to make that operation fail.
    std::function<void(const std::string& operation)> Before;

    // The socket's life: "open", "close", "bind ADDRESS", in order.
    std::vector<std::string> Binding;
    std::vector<Request> Requests;
    std::vector<Receive> Receives;

    // The requests whose bytes are `text`.
    std::vector<Request> RequestsOf(const char* text) const;

    bool Active() const override { return active_; }
    void SetActive(bool active) override;
    QString BoundIP() const override { return boundIP_; }
    void SetBoundIP(const QString& address) override;
    bool BroadcastEnabled() const override { return broadcastEnabled_; }
    void SetBroadcastEnabled(bool enabled) override { broadcastEnabled_ = enabled; }
    QString Host() const override { return host_; }
    void SetHost(const QString& host) override { host_ = host; }
    std::uint16_t Port() const override { return port_; }
    void SetPort(std::uint16_t port) override { port_ = port; }

    void Broadcast(const QString& text, std::uint16_t port, const QString& address,
                   const SjisEncoding& encoding) override;
    void Send(const QString& text, const SjisEncoding& encoding) override;
    QString ReceiveString(int timeoutMs, const SjisEncoding& encoding) override;
    QString ReceiveString(QString& peerAddress, std::uint16_t& peerPort, int timeoutMs,
                          const SjisEncoding& encoding) override;

private:
    void Run(const std::string& operation);
    void OpenIfClosed();
    void Answer(Request request);

    FakeClock& clock_;
    bool active_ = false;
    QString boundIP_;
    bool broadcastEnabled_ = false;
    QString host_;
    std::uint16_t port_ = 0;
};

// The bytes of a text as they come off the wire (ASCII and control characters only).
QByteArray WireBytes(const char* text);
QByteArray WireBytes(const char* text, std::size_t size);

} // namespace pondrel::testing
