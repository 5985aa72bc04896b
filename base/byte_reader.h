#pragma once

// Bounds-checked reads of unsigned numbers in either byte order, for every parser of bytes from
// the network or from files. A read that does not lie wholly inside the span gives nothing and
// touches no byte outside it, so a parser may pass offsets taken from hostile input unchecked;
// what it does with a missing field is its own decision.
//
// The bytes are combined one at a time in separate statements, never as `a() | (b() << 8)`,
// whose order of evaluation is unspecified.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pondrel {

enum class ByteOrder { BigEndian, LittleEndian };

// The number of `width` bytes (1 to 8) at `offset`; nothing when the width is outside that range
// or the field reaches past the end of `bytes` (offsets near SIZE_MAX included).
std::optional<std::uint64_t> ReadUnsigned(std::span<const std::uint8_t> bytes, std::size_t offset,
                                          std::size_t width, ByteOrder order);

std::optional<std::uint16_t> Read16(std::span<const std::uint8_t> bytes, std::size_t offset,
                                    ByteOrder order);
std::optional<std::uint32_t> Read32(std::span<const std::uint8_t> bytes, std::size_t offset,
                                    ByteOrder order);

// The wire's order.
inline std::optional<std::uint16_t> ReadBigEndian16(std::span<const std::uint8_t> bytes,
                                                    std::size_t offset) {
    return Read16(bytes, offset, ByteOrder::BigEndian);
}
inline std::optional<std::uint32_t> ReadBigEndian32(std::span<const std::uint8_t> bytes,
                                                    std::size_t offset) {
    return Read32(bytes, offset, ByteOrder::BigEndian);
}

// The order of version blocks.
inline std::optional<std::uint16_t> ReadLittleEndian16(std::span<const std::uint8_t> bytes,
                                                       std::size_t offset) {
    return Read16(bytes, offset, ByteOrder::LittleEndian);
}
inline std::optional<std::uint32_t> ReadLittleEndian32(std::span<const std::uint8_t> bytes,
                                                       std::size_t offset) {
    return Read32(bytes, offset, ByteOrder::LittleEndian);
}

} // namespace pondrel
