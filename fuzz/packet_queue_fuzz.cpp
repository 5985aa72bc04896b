// Arbitrary bytes, in arbitrary read sizes, through the receive buffer and the packet queue.
// Whatever comes out must be whole packets whose lengths fit their items.
#include "link/packet_queue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

namespace {

// Offers the stream in pieces whose sizes the fuzzer picks; some reads take less than asked.
class ChunkedSource : public pondrel::ReceiveSource {
public:
    explicit ChunkedSource(FuzzedDataProvider& fdp) : fdp_(fdp) {}

    bool NextPiece() {
        if (fdp_.remaining_bytes() == 0) {
            return false;
        }
        const auto size = fdp_.ConsumeIntegralInRange<std::size_t>(1, 5000);
        const std::vector<std::uint8_t> piece = fdp_.ConsumeBytes<std::uint8_t>(size);
        pending_.insert(pending_.end(), piece.begin(), piece.end());
        return true;
    }

    int ReceiveLength() override { return static_cast<int>(pending_.size()); }
    int ReceiveBuf(std::uint8_t* buffer, int count) override {
        if (count <= 0 || pending_.empty()) {
            return -1;
        }
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(count), pending_.size());
        std::memcpy(buffer, pending_.data(), n);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<int>(n);
    }

private:
    FuzzedDataProvider& fdp_;
    std::vector<std::uint8_t> pending_;
};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    ChunkedSource source(fdp);
    pondrel::PacketQueue queue;

    while (source.NextPiece()) {
        queue.ClientSocketRead(source);
        Check(source.ReceiveLength() == 0);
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
