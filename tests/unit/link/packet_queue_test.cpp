#include "link/packet_queue.h"
#include "link/swap_setting.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace pondrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A socket stand-in that offers its bytes in pieces: each piece becomes readable at once, as one
// read notification would announce it. It checks every read against what it offers and against
// the free space of the queue's buffer, into which the read writes; a read that asks for more
// fails the test and is cut to that space, so the fault shows as a failure and not as a write
// beyond the buffer.
class FakeSocket : public ReceiveSource {
public:
    explicit FakeSocket(const PacketQueue& queue) : queue_(queue) {}

    void Offer(const Bytes& bytes) { pending_.insert(pending_.end(), bytes.begin(), bytes.end()); }
    std::size_t Pending() const { return pending_.size(); }

    int ReceiveLength() override { return static_cast<int>(pending_.size()); }
    int ReceiveBuf(std::uint8_t* buffer, int count) override {
        const int room = static_cast<int>(PacketQueue::RecvBufSize) - queue_.BufferedLength();
        EXPECT_GT(count, 0);
        EXPECT_LE(count, ReceiveLength()) << "a read asks for more than the socket offers";
        EXPECT_LE(count, room) << "a read asks for more than the buffer's free space";
        const auto n = std::min({static_cast<std::size_t>(std::max(count, 0)),
                                 static_cast<std::size_t>(std::max(room, 0)), pending_.size()});
        std::copy_n(pending_.begin(), n, buffer);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        return n == 0 ? -1 : static_cast<int>(n);
    }

private:
    const PacketQueue& queue_;
    Bytes pending_;
};

Bytes Packet(std::size_t payloadLength, std::uint8_t fill) {
    // Made at its full size: growing an eight-byte vector by the payload makes GCC 12 at -O3
    // warn of a copy beyond those eight bytes.
    Bytes p(PacketHeaderSize + payloadLength, fill);
    const std::uint8_t header[PacketHeaderSize] = {'L',
                                                   'C',
                                                   'D',
                                                   'S',
                                                   static_cast<std::uint8_t>(payloadLength >> 8),
                                                   static_cast<std::uint8_t>(payloadLength & 0xFF),
                                                   0,
                                                   0};
    std::copy(std::begin(header), std::end(header), p.begin());
    return p;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Drains the queue and returns (length, first payload byte) of each item, in order.
std::vector<std::pair<int, int>> DrainAll(PacketQueue& queue) {
    std::vector<std::pair<int, int>> seen;
    queue.Drain([](bool) {},
                [&](PacketItem& item) {
                    auto payload = item.payload();
                    seen.emplace_back(item.length(), payload.empty() ? -1 : payload[0]);
                });
    return seen;
}

class PacketQueueTest : public ::testing::Test {
protected:
    void Read(const Bytes& bytes) {
        socket.Offer(bytes);
        queue.ClientSocketRead(socket);
    }
    PacketQueue queue;
    FakeSocket socket{queue};
};

TEST_F(PacketQueueTest, TwoPacketsInOneReadAreQueuedInOrder) {
    Read(Concat({Packet(12, 0xA1), Packet(4, 0xB2)}));
    EXPECT_EQ(queue.BufferedLength(), 0);
    EXPECT_EQ(DrainAll(queue), (std::vector<std::pair<int, int>>{{12, 0xA1}, {4, 0xB2}}));
}

TEST_F(PacketQueueTest, PacketInThreePiecesWaitsInWireOrder) {
    const Bytes packet = Packet(300, 0x42);
    Read(Bytes(packet.begin(), packet.begin() + 5));
    Read(Bytes(packet.begin() + 5, packet.begin() + 100));
    EXPECT_EQ(queue.QueuedCount(), 0u);
    ASSERT_EQ(queue.BufferedLength(), 100);
    EXPECT_TRUE(std::equal(packet.begin(), packet.begin() + 100, queue.BufferedBytes()));
    Read(Bytes(packet.begin() + 100, packet.end()));
    EXPECT_EQ(DrainAll(queue), (std::vector<std::pair<int, int>>{{300, 0x42}}));
}

TEST_F(PacketQueueTest, SevenBytesAreNotTestedTheEighthIs) {
    Read(Bytes(7, 'x'));
    EXPECT_EQ(queue.BufferedLength(), 7);
    Read(Bytes(1, 'x'));
    EXPECT_EQ(queue.BufferedLength(), 0);
}

TEST_F(PacketQueueTest, BadMagicAfterAGoodPacketDropsEverythingBehindIt) {
    Bytes bad = Packet(4, 0);
    bad[0] = 'l';
    Read(Concat({Packet(2, 0x11), bad, Packet(4, 0x22)}));
    EXPECT_EQ(queue.BufferedLength(), 0);
    EXPECT_EQ(DrainAll(queue), (std::vector<std::pair<int, int>>{{2, 0x11}}));
    // The next bytes are taken as the start of a new packet.
    Read(Packet(1, 0x33));
    EXPECT_EQ(DrainAll(queue), (std::vector<std::pair<int, int>>{{1, 0x33}}));
}

TEST_F(PacketQueueTest, EmptyPayloadMakesAnItem) {
    Read(Packet(0, 0));
    EXPECT_EQ(DrainAll(queue), (std::vector<std::pair<int, int>>{{0, -1}}));
}

TEST_F(PacketQueueTest, LargestPayloadFitsAndOneMoreEmptiesTheBuffer) {
    Read(Packet(1200, 0x55));
    EXPECT_EQ(DrainAll(queue), (std::vector<std::pair<int, int>>{{1200, 0x55}}));

    const Bytes tooLong = Packet(1201, 0x66);
    Read(Bytes(tooLong.begin(), tooLong.begin() + 8));
    EXPECT_EQ(queue.BufferedLength(), 0);
    EXPECT_EQ(queue.QueuedCount(), 0u);
}

TEST_F(PacketQueueTest, MoreBytesThanTheBufferHoldsAreAllReadInOneEvent) {
    // Ten full packets (12080 bytes) offered at once: more than three times the buffer.
    Bytes stream;
    for (int i = 0; i < 10; ++i) {
        const Bytes p = Packet(1200, static_cast<std::uint8_t>(i));
        stream.insert(stream.end(), p.begin(), p.end());
    }
    Read(stream);
    EXPECT_EQ(socket.Pending(), 0u);
    EXPECT_EQ(queue.QueuedCount(), 10u);
    EXPECT_EQ(queue.BufferedLength(), 0);
}

TEST_F(PacketQueueTest, DiscardForgetsQueuedAndPartialPackets) {
    const Bytes partial = Packet(20, 0x01);
    Read(Concat({Packet(4, 0x02), Bytes(partial.begin(), partial.begin() + 12)}));
    queue.DiscardPackets();
    EXPECT_EQ(queue.QueuedCount(), 0u);
    EXPECT_EQ(queue.BufferedLength(), 0);
    Read(Packet(3, 0x04));
    EXPECT_EQ(DrainAll(queue), (std::vector<std::pair<int, int>>{{3, 0x04}}));
}

TEST_F(PacketQueueTest, DrainSwitchesTheTimerOffPerPacketAndOnAtTheEnd) {
    Read(Concat({Packet(1, 1), Packet(1, 2)}));
    std::string events;
    queue.Drain(
        [&](bool on) { events += on ? "on " : "off "; },
        [&](PacketItem& item) { events += "proc" + std::to_string(item.payload()[0]) + " "; });
    EXPECT_EQ(events, "off proc1 off proc2 on ");

    events.clear();
    queue.Drain([&](bool on) { events += on ? "on " : "off "; },
                [&](PacketItem&) { events += "proc "; });
    EXPECT_EQ(events, "on ");
}

TEST_F(PacketQueueTest, AnInterpreterThatEndsTheLinkStopsTheDrain) {
    Read(Concat({Packet(1, 1), Packet(1, 2), Packet(1, 3)}));
    int processed = 0;
    queue.Drain([](bool) {},
                [&](PacketItem&) {
                    ++processed;
                    queue.DiscardPackets();
                });
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(queue.QueuedCount(), 0u);
}

TEST_F(PacketQueueTest, TimerComesBackOnWhenAnInterpreterThrows) {
    Read(Concat({Packet(1, 1), Packet(1, 2)}));
    std::string events;
    EXPECT_THROW(queue.Drain([&](bool on) { events += on ? "on " : "off "; },
                             [](PacketItem&) { throw std::runtime_error("bad record"); }),
                 std::runtime_error);
    EXPECT_EQ(events, "off on ");
    EXPECT_EQ(queue.QueuedCount(), 1u); // the rest is drawn at the next tick
}

TEST_F(PacketQueueTest, FailedReadAddsNothing) {
    class FailingSocket : public ReceiveSource {
    public:
        int ReceiveLength() override { return 100; }
        int ReceiveBuf(std::uint8_t*, int) override { return -1; }
    } failing;
    queue.ClientSocketRead(failing);
    EXPECT_EQ(queue.BufferedLength(), 0);
}

} // namespace
} // namespace pondrel
