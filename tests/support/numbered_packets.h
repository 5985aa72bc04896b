#pragma once

// Packets that tell which they are, for the tests of the framing under a fast sender: the
// header's reserved bytes carry the packet's number in the stream (the queue copies a header as
// it came, so each item says which packet it is), and every payload byte follows from the
// number and its place.

#include "link/formats.h"
#include "link/record_writer.h"

#include <cstddef>
#include <cstdint>

namespace pondrel::testing {

inline std::uint8_t PayloadByte(unsigned number, std::size_t at) {
    return static_cast<std::uint8_t>(number * 13 + at);
}

// Appends packet `number` (its low 16 bits in the header) with `length` payload bytes.
inline void AppendNumberedPacket(WireBytes& stream, unsigned number, std::size_t length) {
    WireBytes payload(length);
    for (std::size_t at = 0; at < length; ++at) {
        payload[at] = PayloadByte(number, at);
    }
    WireBytes packet = FramePacket(payload);
    packet[6] = static_cast<std::uint8_t>(number >> 8);
    packet[7] = static_cast<std::uint8_t>(number & 0xFF);
    stream.insert(stream.end(), packet.begin(), packet.end());
}

// The number that a queued item carries: the low 16 bits of its packet's number.
inline unsigned PacketNumber(const PacketItem& item) {
    return item.bytes[6] * 256u + item.bytes[7];
}

} // namespace pondrel::testing
