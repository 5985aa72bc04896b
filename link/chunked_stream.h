#pragma once

// A recorded stream from the instrument, offered to the framing as the socket would offer it:
// each Announce makes the next chunk readable, as one read notification does, and bytes that a
// read leaves stay readable. For the tools and tests that replay recorded streams.

#include "link/packet_queue.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace pondrel {

class ChunkedStream : public ReceiveSource {
public:
    // The bytes must outlive the stream; chunk is at least 1.
    ChunkedStream(std::span<const std::uint8_t> bytes, std::size_t chunk);

    // Makes the next chunk readable; false once the whole stream has been announced.
    bool Announce();

    int ReceiveLength() override;
    int ReceiveBuf(std::uint8_t* buffer, int count) override;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t chunk_;
    std::size_t readable_ = 0;
    std::size_t read_ = 0;
};

} // namespace pondrel
