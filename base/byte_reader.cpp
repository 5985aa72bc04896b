/*
 * Reads unsigned fields of 1 to 8 bytes by shifting each byte into a 64-bit accumulator; Read16
 * and Read32 narrow that result.
 */
#include "base/byte_reader.h"

namespace pondrel {

std::optional<std::uint64_t> ReadUnsigned(std::span<const std::uint8_t> bytes, std::size_t offset,
                                          std::size_t width, ByteOrder order) {
    // Written so that no sum can wrap: the offset is compared before the width is added to it.
    if (width == 0 || width > sizeof(std::uint64_t) || offset > bytes.size() ||
        width > bytes.size() - offset) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        // Big-endian walks forward from offset and little-endian backward from the field's last
        // byte; for the bytes 12 34, big-endian gives 0x1234 and little-endian 0x3412.
        const std::size_t at = order == ByteOrder::BigEndian ? offset + i : offset + width - 1 - i;
        value <<= 8;
        value |= bytes[at];
    }
    return value;
}

std::optional<std::uint16_t> Read16(std::span<const std::uint8_t> bytes, std::size_t offset,
                                    ByteOrder order) {
    const auto value = ReadUnsigned(bytes, offset, 2, order);
    if (!value) {
        return std::nullopt;
    }
    // The narrowing loses nothing: a width of 2 always leaves the value below 65536.
    return static_cast<std::uint16_t>(*value);
}

std::optional<std::uint32_t> Read32(std::span<const std::uint8_t> bytes, std::size_t offset,
                                    ByteOrder order) {
    const auto value = ReadUnsigned(bytes, offset, 4, order);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

} // namespace pondrel
