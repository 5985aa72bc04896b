/*
 * Host-order accessors for a PacketItem's header length and payload.
 */
#include "link/formats.h"

#include "link/swap_setting.h"

#include <algorithm>

namespace pondrel {

std::uint16_t PacketItem::length() const {
    return ReadHost16(bytes.data() + offsetof(PacketHeader, length));
}

std::span<std::uint8_t> PacketItem::payload() {
    // Lengths above 1200 are clamped, so the span stays inside bytes.
    const std::size_t n = std::min<std::size_t>(length(), PayloadCapacity);
    return std::span(bytes).subspan(PacketHeaderSize, n);
}

} // namespace pondrel
