#pragma once

// The UDP client of the selection dialog, as the dialog relies on it:
//
// - SetActive(false) closes the socket; SetActive(true) opens it, bound to BoundIP (any local
//   address when that is empty) and to a port that the system chooses. A client that is not open
//   opens itself at its first use, bound as BoundIP says, and stays open. BoundIP is read at the
//   next opening.
// - Broadcast sends the encoded text as one datagram to port on address, to 255.255.255.255 when
//   the address is empty; Send sends one datagram to Host and Port (a dotted address, or a name
//   that the client resolves; a broadcast address works while broadcasts are enabled).
// - ReceiveString waits up to timeoutMs for one datagram and returns its decoded text, with the
//   sender's dotted address and port in the second form; the empty text, with "" and 0, when
//   nothing arrived in time. The wait blocks the calling thread: no event loop runs meanwhile.
// - Texts go out as their code page 932 bytes with nothing added and come back decoded from
//   code page 932 (platform/net/sjis_encoding.h).
// - Every socket failure (open, bind, resolve, send, receive) is raised as UdpError.
//
// SocketUdpClient (platform/net/socket_udp_client.h) is the real one; tests hand in fakes.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <QString>

namespace pondrel {

class SjisEncoding;

class UdpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UdpClient {
public:
    virtual ~UdpClient() = default;

    virtual bool Active() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual QString BoundIP() const = 0;
    virtual void SetBoundIP(const QString& address) = 0;
    virtual bool BroadcastEnabled() const = 0;
    virtual void SetBroadcastEnabled(bool enabled) = 0;
    virtual QString Host() const = 0;
    virtual void SetHost(const QString& host) = 0;
    virtual std::uint16_t Port() const = 0;
    virtual void SetPort(std::uint16_t port) = 0;

    virtual void Broadcast(const QString& text, std::uint16_t port, const QString& address,
                           const SjisEncoding& encoding) = 0;
    virtual void Send(const QString& text, const SjisEncoding& encoding) = 0;
    virtual QString ReceiveString(int timeoutMs, const SjisEncoding& encoding) = 0;
    virtual QString ReceiveString(QString& peerAddress, std::uint16_t& peerPort, int timeoutMs,
                                  const SjisEncoding& encoding) = 0;
};

} // namespace pondrel
