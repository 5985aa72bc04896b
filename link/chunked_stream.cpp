/*
 * Replays a fixed byte span as a socket would deliver it. Each Announce moves the readable mark
 * forward by one chunk, and reads consume bytes only up to that mark.
 */
#include "link/chunked_stream.h"

#include <algorithm>
#include <cstring>

namespace pondrel {

ChunkedStream::ChunkedStream(std::span<const std::uint8_t> bytes, std::size_t chunk)
    : bytes_(bytes), chunk_(std::max<std::size_t>(chunk, 1)) {}

bool ChunkedStream::Announce() {
    if (readable_ == bytes_.size()) {
        return false;
    }
    readable_ = std::min(bytes_.size(), readable_ + chunk_);
    return true;
}

int ChunkedStream::ReceiveLength() {
    return static_cast<int>(readable_ - read_);
}

int ChunkedStream::ReceiveBuf(std::uint8_t* buffer, int count) {
    // A negative count reads nothing, and with nothing readable the call returns -1.
    const std::size_t n = std::min(readable_ - read_, static_cast<std::size_t>(std::max(count, 0)));
    if (n == 0) {
        return -1;
    }
    std::memcpy(buffer, bytes_.data() + read_, n);
    read_ += n;
    return static_cast<int>(n);
}

} // namespace pondrel
