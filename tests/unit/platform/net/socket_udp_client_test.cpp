// The UDP client against a plain socket on loopback. Only 127.0.0.0/8 is ever addressed here;
// broadcasts are tested in network namespaces (tests/net).
#include "platform/net/sjis_encoding.h"
#include "platform/net/socket_udp_client.h"
#include "tests/support/case_name.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace pondrel {
namespace {

using namespace std::chrono_literals;

// What Peer received: the payload, the sender's dotted address and its port in host byte order.
struct Datagram {
    QByteArray bytes;
    std::string from;
    std::uint16_t fromPort = 0;
};

// The other end: a plain socket bound to a loopback address.
class Peer {
public:
    Peer() {
        // Value-initialised below, sin_port is 0, so bind lets the system choose a free loopback
        // port, and getsockname reads it back.
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = inet_addr("127.0.0.1");
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
        socklen_t length = sizeof self;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &length);
        port_ = ntohs(self.sin_port);
    }
    ~Peer() { ::close(fd_); }

    std::uint16_t port() const { return port_; }

    // Waits at most timeoutMs for one datagram; gives nothing on timeout or on a failed read.
    std::optional<Datagram> Receive(int timeoutMs = 1000) {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) != 1) {
            return std::nullopt;
        }
        // 65536 bytes is more than any datagram can hold, so recvfrom never truncates one.
        std::string buffer(65536, '\0');
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            return std::nullopt;
        }
        // inet_ntoa returns a shared static buffer; it is copied into the std::string at once.
        return Datagram{QByteArray(buffer.data(), n), inet_ntoa(from.sin_addr),
                        ntohs(from.sin_port)};
    }

    // Always sends to 127.0.0.1. The ASSERT fails the test when fewer bytes go out, but it returns
    // only from this helper.
    void SendTo(const QByteArray& bytes, std::uint16_t port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = inet_addr("127.0.0.1");
        ASSERT_EQ(::sendto(fd_, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0,
                           reinterpret_cast<sockaddr*>(&to), sizeof to),
                  bytes.size());
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

class SocketUdpClientTest : public ::testing::Test {
protected:
    // The client's port, learned the way an instrument learns it: from a datagram it sent.
    std::uint16_t ClientPort() {
        // Leaves Host and Port pointing at the peer, and consumes the "hello" datagram, so later
        // receives by the peer see only what the test sends next.
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(peer.port());
        client.Send(QStringLiteral("hello"), sjis);
        const auto datagram = peer.Receive();
        EXPECT_TRUE(datagram.has_value());
        // 0 when nothing came, and the test has then already failed.
        return datagram ? datagram->fromPort : 0;
    }

    SjisEncoding sjis;
    SocketUdpClient client;
    Peer peer;
};

struct SendCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

class SocketUdpClientSendTest : public SocketUdpClientTest,
                                public ::testing::WithParamInterface<SendCase> {};

TEST_P(SocketUdpClientSendTest, SendsTheCp932BytesAndNothingElse) {
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(peer.port());
    client.Send(GetParam().text, sjis);
    const auto datagram = peer.Receive();
    ASSERT_TRUE(datagram.has_value());
    // The datagram must be exactly the encoded text: no terminator, length or other framing.
    EXPECT_EQ(datagram->bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SocketUdpClientSendTest,
    ::testing::Values(SendCase{"Version", QStringLiteral("version"), QByteArray("version")},
                      SendCase{"Japanese", QStringLiteral("接続"), QByteArray("\x90\xda\x91\xb1")},
                      SendCase{"Empty", QString(), QByteArray()}),
    pondrel::testing::CaseName{});

struct ReceiveCase {
    const char* name;
    QByteArray bytes;
    QString text;
};

class SocketUdpClientReceiveTest : public SocketUdpClientTest,
                                   public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(SocketUdpClientReceiveTest, DecodesTheDatagramAndGivesItsSender) {
    // The client must already be open for the peer to reach it, which ClientPort brings about by
    // sending first.
    peer.SendTo(GetParam().bytes, ClientPort());
    // Primed with another value so that the check below shows ReceiveString overwrites it.
    QString address = QStringLiteral("unchanged");
    std::uint16_t port = 0;
    EXPECT_EQ(client.ReceiveString(address, port, 1000, sjis), GetParam().text);
    EXPECT_EQ(address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(port, peer.port());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SocketUdpClientReceiveTest,
    ::testing::Values(
        ReceiveCase{"Reply", QByteArray("ZQ85,1.05"), QStringLiteral("ZQ85,1.05")},
        ReceiveCase{"Japanese", QByteArray("\x90\xda\x91\xb1"), QStringLiteral("接続")},
        // A lead byte cut off at the end, and one followed by no valid trail byte.
        ReceiveCase{"BrokenAtTheEnd", QByteArray("ZQ\x81"), QStringLiteral("ZQ\uFFFD")},
        ReceiveCase{"BrokenInside",
                    QByteArray("\x81\x20"
                               "A"),
                    QStringLiteral("\uFFFD A")},
        ReceiveCase{"NulKept", QByteArray("949\0\r\n", 6), QString::fromUtf16(u"949\0\r\n", 6)},
        // An empty datagram reads as the empty text, but it did come, from its sender.
        ReceiveCase{"Empty", QByteArray(), QString()}),
    pondrel::testing::CaseName{});

// On timeout, ReceiveString clears both outputs: "unchanged" becomes empty and 7 becomes 0.
TEST_F(SocketUdpClientTest, TimeOutGivesTheEmptyTextWithoutSender) {
    ClientPort();
    QString address = QStringLiteral("unchanged");
    std::uint16_t port = 7;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.ReceiveString(address, port, 150, sjis), QString());
    // The call must really wait the full 150 ms and not return early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(address, QString());
    EXPECT_EQ(port, 0);
    // A zero timeout with nothing queued returns at once with empty text.
    EXPECT_EQ(client.ReceiveString(0, sjis), QString());
}

TEST_F(SocketUdpClientTest, ShortFormReadsTheNextDatagram) {
    const std::uint16_t port = ClientPort();
    peer.SendTo(QByteArray("first"), port);
    peer.SendTo(QByteArray("second"), port);
    // Each call reads one datagram in arrival order, and the short form reports no sender.
    EXPECT_EQ(client.ReceiveString(1000, sjis), QStringLiteral("first"));
    EXPECT_EQ(client.ReceiveString(1000, sjis), QStringLiteral("second"));
    EXPECT_EQ(client.ReceiveString(50, sjis), QString());
}

TEST_F(SocketUdpClientTest, LargestDatagramTravelsWhole) {
    const QByteArray largest(65507, 'A');
    peer.SendTo(largest, ClientPort());
    // Each 'A' decodes to one character, so 65507 characters means no byte was lost.
    EXPECT_EQ(client.ReceiveString(1000, sjis).size(), 65507);

    // Sends back over the host and port that ClientPort set, at the largest payload size.
    client.Send(QString(65507, QLatin1Char('B')), sjis);
    const auto datagram = peer.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->bytes.size(), 65507);
}

TEST_F(SocketUdpClientTest, OpensAtFirstUseBoundAsBoundIPSaysAndStaysOpen) {
    client.SetBoundIP(QStringLiteral("127.0.0.2"));
    // The client starts closed and opens on its first Send, using BoundIP as the source address.
    EXPECT_FALSE(client.Active());
    // A host name is accepted as well as a dotted address.
    client.SetHost(QStringLiteral("localhost"));
    client.SetPort(peer.port());
    client.Send(QStringLiteral("a"), sjis);
    EXPECT_TRUE(client.Active());
    auto datagram = peer.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->from, "127.0.0.2");
    const std::uint16_t firstPort = datagram->fromPort;

    // BoundIP is read at the next opening, not before.
    client.SetBoundIP(QStringLiteral("127.0.0.3"));
    client.Send(QStringLiteral("b"), sjis);
    datagram = peer.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->from, "127.0.0.2");
    // The same source port shows the socket was not reopened.
    EXPECT_EQ(datagram->fromPort, firstPort);

    client.SetActive(false);
    EXPECT_FALSE(client.Active());
    client.SetActive(true);
    client.Send(QStringLiteral("c"), sjis);
    datagram = peer.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->from, "127.0.0.3");

    // Empty: any local address.
    client.SetActive(false);
    client.SetBoundIP(QString());
    // ReceiveString also opens a closed client; with nothing sent to it, it returns empty at once.
    EXPECT_EQ(client.ReceiveString(0, sjis), QString());
    EXPECT_TRUE(client.Active());
}

TEST_F(SocketUdpClientTest, BroadcastToAnAddressLeavesHostPortAndSetting) {
    client.SetHost(QStringLiteral("127.0.0.9"));
    client.SetPort(9);
    // Sends to the given address and port; Host, Port and BroadcastEnabled must keep the values
    // they had.
    client.Broadcast(QStringLiteral("version"), peer.port(), QStringLiteral("127.0.0.1"), sjis);
    const auto datagram = peer.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->bytes, QByteArray("version"));
    EXPECT_EQ(client.Host(), QStringLiteral("127.0.0.9"));
    EXPECT_EQ(client.Port(), 9);
    EXPECT_FALSE(client.BroadcastEnabled());
}

struct ErrorCase {
    const char* name;
    const char* boundIP;
    const char* host;
    std::uint16_t port;
    // The number of 'x' characters sent, one byte each.
    int length;
    const char* message; // a part of the error's text
};

class SocketUdpClientErrorTest : public SocketUdpClientTest,
                                 public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SocketUdpClientErrorTest, RaisesUdpErrorWithTheSystemsMessage) {
    const ErrorCase& row = GetParam();
    client.SetBoundIP(QString::fromLatin1(row.boundIP));
    client.SetHost(QString::fromLatin1(row.host));
    // A row's port of 0 is sent as 0; any other value stands for the peer's real port.
    client.SetPort(row.port == 0 ? 0 : peer.port());
    try {
        client.Send(QString(row.length, QLatin1Char('x')), sjis);
        // Reached only when Send throws nothing.
        ADD_FAILURE() << "no error";
    } catch (const UdpError& error) {
        // Only part of the message is matched, and the full text is printed on failure.
        EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
}

// 65508 is one byte over the largest IPv4 UDP payload.
INSTANTIATE_TEST_SUITE_P(
    Rows, SocketUdpClientErrorTest,
    ::testing::Values(
        // 192.0.2.1 is a documentation address, local to no machine: binding sends nothing.
        ErrorCase{"BindToAnAddressNotLocal", "192.0.2.1", "127.0.0.1", 1, 1,
                  "bind to 192.0.2.1: Cannot assign requested address"},
        ErrorCase{"BoundIPNoAddress", "no address", "127.0.0.1", 1, 1, "not an IPv4 address"},
        ErrorCase{"NoHost", "", "", 1, 1, "no host"},
        ErrorCase{"PortZero", "", "127.0.0.1", 0, 1, "Invalid argument"},
        ErrorCase{"LargerThanADatagram", "", "127.0.0.1", 1, 65508, "Message too long"}),
    pondrel::testing::CaseName{});

TEST_F(SocketUdpClientTest, FailedOpeningLeavesTheClientClosed) {
    client.SetBoundIP(QStringLiteral("192.0.2.1"));
    // A failed open throws and leaves the client closed, not half open.
    EXPECT_THROW(client.SetActive(true), UdpError);
    EXPECT_FALSE(client.Active());
    // Receiving tries to open again and fails the same way while BoundIP is unchanged.
    EXPECT_THROW(client.ReceiveString(0, sjis), UdpError);
    client.SetBoundIP(QString());
    // Clearing BoundIP lets the next open succeed, so the earlier failure leaves no lasting state.
    client.SetActive(true);
    EXPECT_TRUE(client.Active());
}

} // namespace
} // namespace pondrel
