#include "link/packet_queue.h"
#include "platform/client_socket.h"
#include "tests/gui/platform/modal_driver.h"
#include "tests/support/numbered_packets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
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

} // namespace
} // namespace pondrel
