#pragma once

// The UDP client of platform/net/udp_client.h on a POSIX IPv4 datagram socket, window-free: the
// receives wait in poll() on the calling thread, with no event loop.
//
// What callers may rely on beyond the interface:
// - The socket is bound at every opening, to BoundIP (a dotted address; any address when it
//   is empty) and a port that the system chooses. A broadcast from a client bound to a local
//   address leaves by that address's interface.
// - Broadcast is allowed on the socket (SO_BROADCAST) while BroadcastEnabled is set; it
//   governs Send to a broadcast address. Broadcast itself always sends, whatever the setting.
// - Host is resolved at each Send: a dotted address directly, any other text by getaddrinfo
//   (IPv4 only).
// - Any datagram up to the largest that IPv4 carries (65,507 bytes) is received whole. An empty
//   datagram reads as the empty text, with its sender. A negative time-out waits not at all.
// - UdpError carries the failed step and the system's message ("bind to 192.0.2.1: Cannot
//   assign requested address"). A failure to open leaves the client closed.

#include "base/file_descriptor.h"
#include "platform/net/udp_client.h"

#include <vector>

#include <QByteArray>

struct sockaddr_in;

namespace pondrel {

class SocketUdpClient final : public UdpClient {
public:
    SocketUdpClient();
    ~SocketUdpClient() override;

    SocketUdpClient(const SocketUdpClient&) = delete;
    SocketUdpClient& operator=(const SocketUdpClient&) = delete;

    bool Active() const override { return fd_.valid(); }
    void SetActive(bool active) override;
    QString BoundIP() const override { return boundIP_; }
    void SetBoundIP(const QString& address) override { boundIP_ = address; }
    bool BroadcastEnabled() const override { return broadcastEnabled_; }
    void SetBroadcastEnabled(bool enabled) override;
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
    void Open();
    void EnsureOpen();
    void Close();
    void SetSocketBroadcast(bool enabled);
    void SendTo(const QByteArray& bytes, const sockaddr_in& destination);
    // Reads the next datagram into bytes; false when none came in time.
    bool Receive(QByteArray& bytes, QString* peerAddress, std::uint16_t* peerPort, int timeoutMs);

    FileDescriptor fd_;
    QString boundIP_;
    bool broadcastEnabled_ = false;
    QString host_;
    std::uint16_t port_ = 0;
    std::vector<char> buffer_;
};

} // namespace pondrel
