// Arbitrary bytes, in reads of any size, through the receive buffer and the packet queue. The
// first two bytes pick the size of the socket's reads (1 to 5000, beyond the buffer's 3600 bytes
// too); the rest is the stream from the instrument. Whatever it holds, every byte offered is
// read, the buffer never holds more than its size, and whatever comes out are whole packets
// whose lengths fit their items.
#include "fuzz/check.h"
#include "link/chunked_stream.h"
#include "link/packet_queue.h"

#include <cstdlib>
#include <cstring>
#include <span>

namespace {

using pondrel::fuzz::Check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    std::size_t chunk = data[0];
    chunk = chunk * 256 + data[1];
    chunk = 1 + chunk % 5000;

    pondrel::PacketQueue queue;
    pondrel::ChunkedStream source(std::span(data + 2, size - 2), chunk);
    while (source.Announce()) {
        queue.ClientSocketRead(source);
        // A full queue leaves the rest in the socket on purpose, until the next drain.
        Check(source.ReceiveLength() == 0 || queue.ReadHeldBack());
        Check(queue.QueuedCount() <= pondrel::PacketQueue::QueueLimit);
        Check(queue.BufferedLength() >= 0 &&
              queue.BufferedLength() <= static_cast<int>(pondrel::PacketQueue::RecvBufSize));
        queue.Drain([](bool) {},
                    [](pondrel::PacketItem& item) {
                        Check(std::memcmp(item.bytes.data(), "LCDS", 4) == 0);
                        Check(item.length() <= pondrel::PacketItem::PayloadCapacity);
                        Check(item.payload().size() == item.length());
                    });
    }
    return 0;
}
