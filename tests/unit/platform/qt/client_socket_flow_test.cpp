#include "link/packet_queue.h"
#include "platform/qt/client_socket.h"
#include "tests/support/numbered_packets.h"
#include "tests/support/qt/wait_for.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QTest>

namespace pondrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::WaitFor;

// An instrument that sends a long stream as fast as TCP lets it: a thread with a blocking socket
// on 127.0.0.1. It keeps the link open once it has sent everything, so that nothing of the
// stream is cut off by its close, and it gives up on its own after a generous time.
class FastSender {
public:
    explicit FastSender(Bytes stream) : stream_(std::move(stream)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ADD_FAILURE() << "no listening socket on 127.0.0.1";
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~FastSender() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            close(listener_);
        }
    }
    FastSender(const FastSender&) = delete;
    FastSender& operator=(const FastSender&) = delete;

    std::uint16_t Port() const { return port_; }
    std::size_t Sent() const { return sent_; }

private:
    void Run() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        auto goOn = [&] { return !done_ && std::chrono::steady_clock::now() < giveUp; };
        pollfd waiting{listener_, POLLIN, 0};
        while (goOn() && poll(&waiting, 1, 50) == 0) {
        }
        const int link = goOn() ? accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        if (link < 0) {
            return;
        }
        const timeval step{0, 50000}; // a blocked send looks at done_ every 50 ms
        setsockopt(link, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
        while (sent_ < stream_.size() && goOn()) {
            const std::size_t piece = std::min<std::size_t>(stream_.size() - sent_, 65536);
            const ssize_t n = send(link, stream_.data() + sent_, piece, MSG_NOSIGNAL);
            if (n > 0) {
                sent_ += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                break;
            }
        }
        while (goOn()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(link);
    }

    Bytes stream_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Numbered packets of lengths from a cycle of full, empty and odd sizes, at least that many bytes;
// `lengths` gets each packet's payload length.
Bytes Stream(std::size_t atLeast, std::vector<std::size_t>& lengths) {
    const std::size_t cycle[] = {1200, 0, 1200, 300, 1199, 12, 1200, 1};
    Bytes stream;
    for (unsigned number = 0; stream.size() < atLeast; ++number) {
        const std::size_t length = cycle[number % std::size(cycle)];
        lengths.push_back(length);
        testing::AppendNumberedPacket(stream, number, length);
    }
    return stream;
}

// A sender of 10 MB against the client and the queue, wired as the window wires them: the read
// notification runs the read event, and the drain runs from the event loop. While nothing is
// drained, the client takes no more than the queue and its own buffer hold; the rest waits in
// the system and holds the sender back. Drained, every packet arrives whole and in order.
TEST(ClientSocketFlow, FastSenderIsHeldBackAndEveryPacketArrivesInOrder) {
    std::vector<std::size_t> lengths;
    const Bytes stream = Stream(10 * 1024 * 1024, lengths);
    FastSender sender(stream);
    ASSERT_NE(sender.Port(), 0);

    ClientSocket client;
    PacketQueue queue;
    std::size_t mostQueued = 0;
    int mostHeld = 0;
    auto note = [&] {
        mostQueued = std::max(mostQueued, queue.QueuedCount());
        mostHeld = std::max(mostHeld, client.ReceiveLength());
    };
    client.OnRead = [&] {
        queue.ClientSocketRead(client);
        note();
    };
    client.OnError = [](ErrorEvent, int& code) {
        ADD_FAILURE() << "socket error " << code;
        code = 0;
    };
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(sender.Port());
    client.Open();
    ASSERT_TRUE(WaitFor([&] { return client.Active(); }));

    // No drain for a while: the queue fills up and the client stops taking bytes.
    QTest::qWait(300);
    note();
    EXPECT_EQ(queue.QueuedCount(), PacketQueue::QueueLimit);
    EXPECT_TRUE(queue.ReadHeldBack());
    const std::size_t taken = PacketQueue::QueueLimit * sizeof(PacketItem) +
                              PacketQueue::RecvBufSize + ClientSocket::ReadBufferSize;
    EXPECT_GT(sender.Sent(), taken); // the rest lies in the system's socket buffers

    unsigned next = 0;
    bool inOrder = true;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (next < lengths.size() && inOrder && std::chrono::steady_clock::now() < giveUp) {
        queue.Drain([](bool) {},
                    [&](PacketItem& item) {
                        const unsigned number = testing::PacketNumber(item);
                        const auto payload = item.payload();
                        bool whole = number == (next & 0xFFFF) && item.length() == lengths[next];
                        for (std::size_t at = 0; whole && at < payload.size(); ++at) {
                            whole = payload[at] == testing::PayloadByte(next, at);
                        }
                        EXPECT_TRUE(whole) << "packet " << next << " came as " << number;
                        inOrder = inOrder && whole;
                        ++next;
                    });
        note();
        QTest::qWait(1);
    }
    EXPECT_EQ(next, lengths.size());
    EXPECT_EQ(sender.Sent(), stream.size());
    EXPECT_LE(mostQueued, PacketQueue::QueueLimit);
    EXPECT_LE(mostHeld, ClientSocket::ReadBufferSize);
    EXPECT_TRUE(client.Active());
    client.Close();
}

// A 20-byte message, as the program sends them, that tells which it is: its number in bytes 4
// to 7 and in every byte after them.
std::array<std::uint8_t, 20> Numbered(std::uint32_t number) {
    std::array<std::uint8_t, 20> message{'L', 'C', 'D', 'S'};
    for (std::size_t at = 4; at < 8; ++at) {
        message[at] = static_cast<std::uint8_t>(number >> (8 * (7 - at)));
    }
    for (std::size_t at = 8; at < message.size(); ++at) {
        message[at] = static_cast<std::uint8_t>(number * 7 + at);
    }
    return message;
}

// A peer that accepts and then does not read: a plain socket with a small receive buffer, so that
// the system's buffers fill soon and nothing reads for it behind the test's back. Once the system
// takes no more, the client keeps at most its backlog limit waiting, drops each message beyond
// it whole, and stays up; when the peer reads at last, it gets exactly the messages that the
// client took, whole and in order, and the client takes messages again.
TEST(ClientSocketFlow, PeerThatStopsReadingCostsAtMostTheBacklogAndGetsWholeMessages) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    const int small = 4096; // accepted sockets inherit it
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);

    ClientSocket client;
    client.OnError = [](ErrorEvent, int& code) {
        ADD_FAILURE() << "socket error " << code;
        code = 0;
    };
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(ntohs(address.sin_port));
    client.Open();
    ASSERT_TRUE(WaitFor([&] { return client.Active(); }));
    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    close(listener);
    ASSERT_GE(peer, 0);

    // Messages until a thousand have been dropped; the event loop runs now and then, so that the
    // client pushes out what waits whenever the system takes it.
    std::vector<std::uint32_t> taken;
    int dropped = 0;
    int mostWaiting = 0;
    for (std::uint32_t number = 0; dropped < 1000 && number < 10'000'000; ++number) {
        const auto message = Numbered(number);
        const int result = client.SendBuf(message.data(), static_cast<int>(message.size()));
        if (result == 20) {
            taken.push_back(number);
        } else {
            EXPECT_EQ(result, 0) << "message " << number;
            ++dropped;
        }
        mostWaiting = std::max(mostWaiting, client.SendBacklog());
        if (number % 256 == 0) {
            QCoreApplication::processEvents();
        }
    }
    ASSERT_EQ(dropped, 1000) << "the system's buffers never filled";
    EXPECT_LE(mostWaiting, ClientSocket::SendBacklogLimit);
    EXPECT_GT(mostWaiting, 0);
    EXPECT_TRUE(client.Active());
    std::printf("figure: %zu messages taken before a thousand were dropped\n", taken.size());

    std::vector<std::uint8_t> received;
    const std::size_t expected = taken.size() * 20;
    EXPECT_TRUE(WaitFor([&] {
        std::uint8_t buffer[65536];
        for (ssize_t n; (n = recv(peer, buffer, sizeof buffer, 0)) > 0;) {
            received.insert(received.end(), buffer, buffer + n);
        }
        return received.size() >= expected;
    }));
    ASSERT_EQ(received.size(), expected);
    for (std::size_t k = 0; k < taken.size(); ++k) {
        const auto message = Numbered(taken[k]);
        if (!std::equal(message.begin(), message.end(), received.begin() + 20 * k)) {
            ADD_FAILURE() << "message " << k << " of those received is not message " << taken[k];
            break;
        }
    }
    EXPECT_EQ(client.SendBacklog(), 0);
    const auto next = Numbered(0);
    EXPECT_EQ(client.SendBuf(next.data(), static_cast<int>(next.size())), 20);
    client.Close();
    close(peer);
}

} // namespace
} // namespace pondrel
