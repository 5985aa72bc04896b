#include "link/packet_queue.h"
#include "link/swap_setting.h"
#include "tests/support/case_name.h"
#include "tests/support/numbered_packets.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace pondrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A socket stand-in that holds the whole stream at once, as the system's socket holds what a
// fast sender sent, and counts what has been taken from it.
class Backlog : public ReceiveSource {
public:
    explicit Backlog(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::size_t Left() const { return bytes_.size() - taken_; }

    int ReceiveLength() override { return static_cast<int>(std::min<std::size_t>(Left(), 65536)); }
    int ReceiveBuf(std::uint8_t* buffer, int count) override {
        EXPECT_GT(count, 0);
        EXPECT_LE(count, ReceiveLength());
        const auto n = std::min(static_cast<std::size_t>(count), Left());
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(taken_), n, buffer);
        taken_ += n;
        return n == 0 ? -1 : static_cast<int>(n);
    }

private:
    Bytes bytes_;
    std::size_t taken_ = 0;
};

// The stream of numbered packets of those payload lengths.
Bytes Stream(const std::vector<std::size_t>& payloadLengths) {
    Bytes stream;
    for (unsigned number = 0; number < payloadLengths.size(); ++number) {
        testing::AppendNumberedPacket(stream, number, payloadLengths[number]);
    }
    return stream;
}

struct Sizes {
    const char* name;
    std::vector<std::size_t> cycle; // payload lengths, repeated over the stream
};

// Test names and failures show the row's name.
void PrintTo(const Sizes& row, std::ostream* os) {
    *os << row.name;
}

const Sizes SizeRows[] = {
    {"EmptyPackets", {0}},   // hundreds in one read: the buffer keeps whole packets back
    {"FullPackets", {1200}}, // three to a read
    {"MixedSizes", {12, 0, 1200, 300, 1, 1199, 20}},
};

class PacketQueueBound : public ::testing::TestWithParam<Sizes> {};

// Far more than the queue takes (more than the buffer holds, too), all readable at once and
// announced once: the read event stops at the limit and leaves the rest in the socket; each
// drain takes up the next part by itself, until every packet has been drawn in order, whole.

TEST_P(PacketQueueBound, FullQueueLeavesTheRestInTheSocketUntilTheNextDrain) {
    const std::vector<std::size_t>& cycle = GetParam().cycle;
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < 12 * PacketQueue::QueueLimit + 5; ++i) {
        lengths.push_back(cycle[i % cycle.size()]);
    }
    Backlog socket(Stream(lengths));
    PacketQueue queue;

    queue.ClientSocketRead(socket);
    EXPECT_EQ(queue.QueuedCount(), PacketQueue::QueueLimit);
    EXPECT_TRUE(queue.ReadHeldBack());
    const std::size_t left = socket.Left();
    EXPECT_GT(left, 0u);

    // Another read notification before the drain takes nothing more.
    queue.ClientSocketRead(socket);
    EXPECT_EQ(queue.QueuedCount(), PacketQueue::QueueLimit);
    EXPECT_EQ(socket.Left(), left);

    unsigned next = 0;
    int drains = 0;
    while (next < lengths.size() && drains < 100) {
        ++drains;
        EXPECT_LE(queue.QueuedCount(), PacketQueue::QueueLimit);
        queue.Drain([](bool) {},
                    [&](PacketItem& item) {
                        const unsigned number = testing::PacketNumber(item);
                        ASSERT_EQ(number, next) << "out of order";
                        ASSERT_EQ(item.length(), lengths[number]);
                        const auto payload = item.payload();
                        for (std::size_t at = 0; at < payload.size(); ++at) {
                            ASSERT_EQ(payload[at], testing::PayloadByte(number, at))
                                << number << "@" << at;
                        }
                        ++next;
                    });
        // The drain has read the next part: as much as the queue takes.
        EXPECT_EQ(queue.QueuedCount(), std::min(PacketQueue::QueueLimit, lengths.size() - next));
    }
    EXPECT_EQ(next, lengths.size());
    EXPECT_EQ(socket.Left(), 0u);
    EXPECT_EQ(queue.BufferedLength(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, PacketQueueBound, ::testing::ValuesIn(SizeRows),
                         pondrel::testing::CaseName{});

// A link that goes down with a full queue leaves nothing held back for the next one.
TEST(PacketQueueBoundDiscard, DiscardForgetsThatReadingWasHeldBack) {
    Backlog first(Stream(std::vector<std::size_t>(2 * PacketQueue::QueueLimit, 0)));
    PacketQueue queue;
    queue.ClientSocketRead(first);
    ASSERT_TRUE(queue.ReadHeldBack());
    queue.DiscardPackets();
    EXPECT_FALSE(queue.ReadHeldBack());
    EXPECT_EQ(queue.BufferedLength(), 0);

    Backlog next(Stream({4}));
    queue.ClientSocketRead(next);
    EXPECT_EQ(queue.QueuedCount(), 1u);
}

} // namespace
} // namespace pondrel
