#include "tools/zqsim/tcp_side.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zqsim {

namespace {

// Bytes of the stream taken ahead of the socket: enough to keep a fast link busy between two
// turns of the loop, and all that a client that stops reading ever costs.
constexpr std::size_t Batch = 64 * 1024;
// Sends and reads per turn for one connection, so that a fast client cannot starve the rest.
constexpr int SendsPerTurn = 16;
constexpr int ReadsPerTurn = 16;
constexpr std::size_t ReadSize = 4096;
// After an orderly close, how long the client may keep its end open before zqsim closes its own.
constexpr std::chrono::seconds ClosingGrace{10};
// The accept queue that the blackhole fills: with one slot (two connections, see Blackhole).
constexpr int BlackholeBacklog = 1;

std::system_error Failure(const std::string& what) {
    return std::system_error(errno, std::system_category(), what);
}

std::string Peer(const sockaddr_in& address) {
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted);
    return std::string(dotted) + ":" + std::to_string(ntohs(address.sin_port));
}

void CloseWithReset(int fd) {
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

sockaddr_in Address(in_addr_t host, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(host);
    return address;
}

} // namespace

TcpSide::TcpSide(EventLoop& loop, const TcpOptions& options, Log& log)
    : loop_(loop), options_(options), log_(log), port_(options.port) {
    if (!options_.streamPath.empty()) {
        stream_ = LoadStream(options_.streamPath);
    }
    switch (options_.listening) {
    case Listening::Accept:
        Listen();
        loop_.Watch(listener_, [this] { OnAcceptable(); });
        break;
    case Listening::Refuse:
        // No listener: the kernel answers every SYN with a reset.
        break;
    case Listening::Blackhole:
        Listen();
        Blackhole();
        break;
    }
}

TcpSide::~TcpSide() {
    for (auto& [id, connection] : connections_) {
        Line(*connection, "stopped; " + Sent(*connection));
        if (connection->wait) {
            loop_.Cancel(*connection->wait);
        }
        loop_.Unwatch(connection->fd);
        close(connection->fd);
    }
    for (const int fd : fillers_) {
        close(fd);
    }
    if (listener_ >= 0) {
        loop_.Unwatch(listener_);
        close(listener_);
    }
}

std::string TcpSide::Describe() const {
    const std::string port = "TCP port " + std::to_string(port_);
    switch (options_.listening) {
    case Listening::Refuse:
        return port + " refused";
    case Listening::Blackhole:
        return port + " blackholed";
    case Listening::Accept:
        break;
    }
    return port;
}

void TcpSide::Listen() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) {
        throw Failure("TCP socket");
    }
    // A zqsim started again at once finds its port free, whatever connections of the last one
    // are still winding down.
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in self = Address(INADDR_ANY, options_.port);
    const int backlog = options_.listening == Listening::Blackhole ? BlackholeBacklog : 16;
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        listen(listener_, backlog) != 0) {
        const auto failure = Failure("listen on TCP port " + std::to_string(options_.port));
        close(listener_);
        listener_ = -1;
        throw failure;
    }
    socklen_t length = sizeof self;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&self), &length);
    port_ = ntohs(self.sin_port);
}

// A listener that never accepts is not enough to make a client hang: the kernel completes the
// handshake of every connection that fits into the accept queue, and the client sees itself
// connected. Only when the accept queue is full does the kernel drop SYNs (silently, unless
// tcp_abort_on_overflow is set): the client then hears nothing at all and retransmits its SYN
// until its own limit (about two minutes by default), as with an instrument that is switched
// off. So zqsim fills the queue of its small backlog with connections of its own over loopback
// and never accepts. The listener tells how full its queue is (TCP_INFO of a listening socket:
// tcpi_unacked is the queue's length, tcpi_sacked the backlog); the kernel counts it full when
// the length is above the backlog. The backlog is not 0, so that a kernel without SYN cookies
// still completes zqsim's own handshakes.
void TcpSide::Blackhole() {
    auto queued = [this](std::uint32_t& backlog) {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
            throw Failure("TCP_INFO of the listener");
        }
        backlog = info.tcpi_sacked;
        return info.tcpi_unacked;
    };
    const sockaddr_in self = Address(INADDR_LOOPBACK, port_);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::uint32_t backlog = 0;
        const std::uint32_t before = queued(backlog);
        if (before > backlog) {
            log_.Line("tcp blackhole on port " + std::to_string(port_) +
                      ": accept queue filled by " + std::to_string(fillers_.size()) +
                      " connections of its own");
            return;
        }
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            throw Failure("TCP socket");
        }
        fillers_.push_back(fd);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 &&
            errno != EINPROGRESS) {
            throw Failure("blackhole: connect to its own port");
        }
        pollfd entry{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (poll(&entry, 1, 2000) != 1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            throw std::runtime_error("blackhole: its own connection did not complete");
        }
        // The listener queues the connection when the handshake's last segment reaches it,
        // a moment after the connecting end sees itself connected.
        for (int wait = 0; wait < 1000 && queued(backlog) == before; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    throw std::runtime_error("blackhole: cannot fill the accept queue");
}

void TcpSide::OnAcceptable() {
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&from), &length,
                               SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return; // EAGAIN: all taken; a connection aborted meanwhile is simply gone.
        }
        if (connections_.size() >= MaxConnections) {
            log_.Line("tcp " + Peer(from) + " refused: " + std::to_string(MaxConnections) +
                      " connections are open");
            CloseWithReset(fd);
            continue;
        }
        // Each packet goes out when it is written, as an instrument sends it, not when the
        // client's acknowledgement of the last one comes back.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

        const Id id = nextId_++;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->peer = Peer(from);
        connection->start = Clock::now();
        connection->refilled = connection->start;
        connection->tokens = static_cast<double>(
            std::max<std::uint64_t>(stream_.LargestPiece(), options_.rate / 20));
        Connection& added = *connection;
        connections_.emplace(id, std::move(connection));
        Line(added,
             (options_.streamPath.empty() ? std::string("accepted; no stream")
                                          : "accepted; playing " + options_.streamPath + " (" +
                                                std::to_string(stream_.Pieces()) + " packets" +
                                                (options_.loop ? ", looping)" : ")")) +
                 (options_.reads ? "" : "; reading nothing"));
        if (options_.reads) {
            loop_.Watch(fd, [this, id] { OnReadable(id); });
        }
        Pump(id);
    }
}

void TcpSide::OnReadable(Id id) {
    for (int i = 0; i < ReadsPerTurn; ++i) {
        const auto found = connections_.find(id);
        if (found == connections_.end()) {
            return;
        }
        Connection& connection = *found->second;
        char buffer[ReadSize];
        const ssize_t n = recv(connection.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            std::vector<std::string> lines;
            connection.reader.Take(std::string_view(buffer, static_cast<std::size_t>(n)), lines);
            for (const std::string& line : lines) {
                Line(connection, line);
            }
            continue;
        }
        if (n == 0) {
            Drop(id, connection.state == State::Closing ? "the client closed its end too"
                                                        : "the client closed the link");
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Drop(id, errno == ECONNRESET ? std::string("reset by the client")
                                         : "receive failed: " + std::string(std::strerror(errno)));
        }
        return;
    }
}

void TcpSide::OnWritable(Id id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    loop_.UnwatchWritable(found->second->fd);
    found->second->watchingWritable = false;
    Pump(id);
}

void TcpSide::Pump(Id id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    Connection& connection = *found->second;
    auto watchWritable = [&] {
        if (!connection.watchingWritable) {
            loop_.WatchWritable(connection.fd, [this, id] { OnWritable(id); });
            connection.watchingWritable = true;
        }
    };
    for (int sends = 0;; ++sends) {
        if (connection.written == connection.pending.size()) {
            connection.pending.clear();
            connection.written = 0;
        }
        if (connection.state == State::Playing) {
            Take(id, connection);
        }
        if (connection.written < connection.pending.size()) {
            if (sends == SendsPerTurn) {
                watchWritable(); // more at the next turn, after the others had theirs
                return;
            }
            const ssize_t n =
                send(connection.fd, connection.pending.data() + connection.written,
                     connection.pending.size() - connection.written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    watchWritable();
                    return;
                }
                if (errno == EINTR) {
                    continue;
                }
                Drop(id, "send failed: " + std::string(std::strerror(errno)));
                return;
            }
            connection.written += static_cast<std::size_t>(n);
            connection.bytesSent += static_cast<std::uint64_t>(n);
            while (!connection.pieceEnds.empty() &&
                   connection.pieceEnds.front() <= connection.bytesSent) {
                connection.pieceEnds.pop_front();
                ++connection.packetsSent;
            }
            continue;
        }
        // Everything taken is written: the link has caught up.
        if (connection.state == State::Playing && Ended(connection)) {
            End(id, connection);
        }
        return; // otherwise the rate holds the next piece back, or nothing more is sent
    }
}

bool TcpSide::Take(Id id, Connection& connection) {
    while (connection.pending.size() - connection.written < Batch && !Ended(connection)) {
        if (connection.next == stream_.Pieces()) {
            connection.next = 0; // looping: Ended holds without --loop
        }
        const std::string_view piece = stream_.Piece(connection.next);
        if (options_.rate > 0) {
            const auto now = Clock::now();
            const double rate = static_cast<double>(options_.rate);
            const double burst = static_cast<double>(
                std::max<std::uint64_t>(stream_.LargestPiece(), options_.rate / 20));
            connection.tokens = std::min(
                burst, connection.tokens +
                           rate * std::chrono::duration<double>(now - connection.refilled).count());
            connection.refilled = now;
            const auto size = static_cast<double>(piece.size());
            if (connection.tokens < size) {
                if (!connection.wait) {
                    const auto delay = std::chrono::milliseconds(std::max<long long>(
                        1, std::llround(std::ceil((size - connection.tokens) * 1000.0 / rate))));
                    connection.wait = loop_.After(delay, [this, id] {
                        if (const auto found = connections_.find(id); found != connections_.end()) {
                            found->second->wait.reset();
                            Pump(id);
                        }
                    });
                }
                return false;
            }
            connection.tokens -= size;
        }
        connection.pending.append(piece);
        connection.pieceEnds.push_back(connection.bytesSent + connection.pending.size() -
                                       connection.written);
        ++connection.taken;
        ++connection.next;
    }
    return true;
}

bool TcpSide::Ended(const Connection& connection) const {
    if (options_.after && connection.taken >= *options_.after) {
        return true;
    }
    return stream_.Pieces() == 0 || (!options_.loop && connection.next == stream_.Pieces());
}

void TcpSide::End(Id id, Connection& connection) {
    const std::string after = options_.after
                                  ? "after " + std::to_string(*options_.after) + " packets"
                                  : std::string("at the stream's end");
    switch (options_.then) {
    case Ending::Silent:
        connection.state = State::Silent;
        Line(connection, "silent " + after + "; " + Sent(connection));
        return;
    case Ending::Close:
        // Only the sending half: a close with unread bytes in the socket would reset the link,
        // and what the client sends after the close is still logged.
        connection.state = State::Closing;
        shutdown(connection.fd, SHUT_WR);
        Line(connection, "closed " + after + "; " + Sent(connection));
        loop_.After(ClosingGrace, [this, id] {
            if (const auto found = connections_.find(id); found != connections_.end()) {
                Drop(id, "the client kept its end open");
            }
        });
        return;
    case Ending::Reset: {
        Line(connection, "reset " + after + "; " + Sent(connection));
        if (connection.wait) {
            loop_.Cancel(*connection.wait);
        }
        loop_.Unwatch(connection.fd);
        CloseWithReset(connection.fd);
        connections_.erase(id);
        return;
    }
    }
}

void TcpSide::Drop(Id id, const std::string& why) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    Connection& connection = *found->second;
    Line(connection, why + "; " + Sent(connection));
    if (connection.wait) {
        loop_.Cancel(*connection.wait);
    }
    loop_.Unwatch(connection.fd);
    close(connection.fd);
    connections_.erase(found);
}

void TcpSide::Line(const Connection& connection, const std::string& text) {
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - connection.start);
    log_.Line("tcp " + connection.peer + " " + std::to_string(since.count()) + " ms " + text);
}

std::string TcpSide::Sent(const Connection& connection) const {
    return "sent " + std::to_string(connection.packetsSent) + " packets, " +
           std::to_string(connection.bytesSent) + " bytes";
}

} // namespace zqsim
