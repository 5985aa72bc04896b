/*
 * Implements the UDP client on one IPv4 datagram socket whose descriptor fd_ is the client's only
 * open state: Active is true exactly while fd_ holds a descriptor. Every public send or receive
 * first calls EnsureOpen, so the first use opens and binds the socket and later calls reuse it.
 * Texts pass through SjisEncoding on the way out and back. Receives wait in poll against a
 * steady-clock deadline, and every system failure becomes a UdpError naming its step.
 */
#include "platform/net/socket_udp_client.h"

#include "base/deadline.h"
#include "platform/net/sjis_encoding.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <utility>

namespace pondrel {

namespace {

using Clock = std::chrono::steady_clock;

// Larger than any IPv4 datagram's payload (65,507 bytes), so none is ever cut.
constexpr std::size_t ReceiveBufferSize = 65536;

// Takes the error number as a parameter because building the message could change errno.
[[noreturn]] void ThrowSystem(const std::string& step, int error) {
    throw UdpError(step + ": " + std::system_category().message(error));
}

std::string Text(const QString& text) {
    return text.toStdString();
}

// A dotted address is taken as it is, without a lookup. Any other text goes through getaddrinfo,
// limited to IPv4, and the first address found is used.
sockaddr_in Resolve(const QString& host, std::uint16_t port) {
    const std::string name = Text(host);
    if (name.empty()) {
        throw UdpError("send: no host given");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, name.c_str(), &address.sin_addr) == 1) {
        return address;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (error != 0) {
        throw UdpError("resolve " + name + ": " +
                       (error == EAI_SYSTEM ? std::system_category().message(errno)
                                            : std::string(::gai_strerror(error))));
    }
    // Frees the getaddrinfo list on every way out of this function, after the address has been
    // copied.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    sockaddr_in resolved{};
    // The copy is sound because hints limited the results to AF_INET, so ai_addr holds a
    // sockaddr_in.
    std::memcpy(&resolved, found->ai_addr, sizeof resolved);
    address.sin_addr = resolved.sin_addr;
    return address;
}

} // namespace

// Allocates the receive buffer once, so that each receive reuses it.
SocketUdpClient::SocketUdpClient() : buffer_(ReceiveBufferSize) {}

SocketUdpClient::~SocketUdpClient() {
    Close();
}

void SocketUdpClient::SetActive(bool active) {
    if (active) {
        EnsureOpen();
    } else {
        Close();
    }
}

// The setting is kept even while closed, because Open applies it to each new socket.
void SocketUdpClient::SetBroadcastEnabled(bool enabled) {
    broadcastEnabled_ = enabled;
    if (Active()) {
        SetSocketBroadcast(enabled);
    }
}

// Port 0 lets the system choose the local port at each opening.
void SocketUdpClient::Open() {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    const std::string bound = Text(boundIP_);
    if (!bound.empty() && ::inet_pton(AF_INET, bound.c_str(), &local.sin_addr) != 1) {
        throw UdpError("bind to " + bound + ": not an IPv4 address");
    }
    // fd_ is assigned only after socket and bind have both succeeded, so a failure in either
    // leaves the client closed.
    FileDescriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        ThrowSystem("open", errno);
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ThrowSystem("bind to " + (bound.empty() ? std::string("0.0.0.0") : bound), error);
    }
    fd_ = std::move(fd);
    // A failure to set broadcast closes the socket again, so that a failed Open never leaves the
    // client open.
    try {
        SetSocketBroadcast(broadcastEnabled_);
    } catch (...) {
        Close();
        throw;
    }
}

void SocketUdpClient::EnsureOpen() {
    if (!Active()) {
        Open();
    }
}

void SocketUdpClient::Close() {
    fd_.reset();
}

void SocketUdpClient::SetSocketBroadcast(bool enabled) {
    const int value = enabled ? 1 : 0;
    if (::setsockopt(fd_.get(), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
        ThrowSystem("broadcast setting", errno);
    }
}

void SocketUdpClient::SendTo(const QByteArray& bytes, const sockaddr_in& destination) {
    const ssize_t sent =
        ::sendto(fd_.get(), bytes.constData(), static_cast<std::size_t>(bytes.size()), 0,
                 reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    if (sent < 0) {
        const int error = errno;
        char dotted[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &destination.sin_addr, dotted, sizeof dotted);
        ThrowSystem("send to " + std::string(dotted) + ":" +
                        std::to_string(ntohs(destination.sin_port)),
                    error);
    }
}

void SocketUdpClient::Broadcast(const QString& text, std::uint16_t port, const QString& address,
                                const SjisEncoding& encoding) {
    EnsureOpen();
    sockaddr_in destination{};
    if (address.isEmpty()) {
        destination.sin_family = AF_INET;
        destination.sin_port = htons(port);
        destination.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    } else {
        destination = Resolve(address, port);
    }
    const QByteArray bytes = encoding.GetBytes(text);
    if (broadcastEnabled_) {
        SendTo(bytes, destination);
        return;
    }
    // With broadcasting disabled, SO_BROADCAST is switched on for this one datagram. Restore's
    // destructor switches it off again even when SendTo throws. The result of that setsockopt is
    // ignored, so a failure there never replaces the send's own outcome.
    SetSocketBroadcast(true);
    struct Restore {
        int fd;
        ~Restore() {
            const int off = 0;
            (void)::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &off, sizeof off);
        }
    } restore{fd_.get()};
    SendTo(bytes, destination);
}

void SocketUdpClient::Send(const QString& text, const SjisEncoding& encoding) {
    EnsureOpen();
    SendTo(encoding.GetBytes(text), Resolve(host_, port_));
}

bool SocketUdpClient::Receive(QByteArray& bytes, QString* peerAddress, std::uint16_t* peerPort,
                              int timeoutMs) {
    EnsureOpen();
    // A negative time-out is clamped to 0, which makes the deadline now: a datagram already
    // waiting is still read, otherwise the result is false at once.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        pollfd entry{fd_.get(), POLLIN, 0};
        // An interrupted poll (EINTR) simply waits again with the time that remains.
        const int ready = ::poll(&entry, 1, MillisecondsUntil(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowSystem("receive", errno);
        }
        // A poll time-out ends the wait only once the deadline has really passed; otherwise poll
        // waits again for what remains.
        if (ready == 0) {
            if (Clock::now() < deadline) {
                continue;
            }
            return false;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_DONTWAIT keeps recvfrom from blocking past the deadline if the datagram that poll
        // reported is no longer there; that case loops back until the deadline.
        const ssize_t n = ::recvfrom(fd_.get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                if (Clock::now() < deadline) {
                    continue;
                }
                return false;
            }
            ThrowSystem("receive", errno);
        }
        // A 0-byte datagram gives an empty array, while its sender is still reported.
        bytes = QByteArray(buffer_.data(), static_cast<qsizetype>(n));
        if (peerAddress != nullptr) {
            char dotted[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
            *peerAddress = QString::fromLatin1(dotted);
        }
        if (peerPort != nullptr) {
            *peerPort = ntohs(from.sin_port);
        }
        return true;
    }
}

QString SocketUdpClient::ReceiveString(int timeoutMs, const SjisEncoding& encoding) {
    QByteArray bytes;
    // This form cannot tell an empty datagram from a time-out, because both return the empty text.
    if (!Receive(bytes, nullptr, nullptr, timeoutMs)) {
        return QString();
    }
    return encoding.GetString(bytes);
}

QString SocketUdpClient::ReceiveString(QString& peerAddress, std::uint16_t& peerPort, int timeoutMs,
                                       const SjisEncoding& encoding) {
    QByteArray bytes;
    QString address;
    std::uint16_t port = 0;
    // A time-out clears the caller's address and port, so stale values from an earlier receive
    // never remain.
    if (!Receive(bytes, &address, &port, timeoutMs)) {
        peerAddress = QString();
        peerPort = 0;
        return QString();
    }
    peerAddress = address;
    peerPort = port;
    return encoding.GetString(bytes);
}

} // namespace pondrel
