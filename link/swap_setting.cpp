/*
 * Converts the link's record and packet-header layouts between wire order and host order in place,
 * and reads or writes single fields of a byte buffer. Each record converter visits the fields of
 * one layout at their offsetof positions and hands each one to SwapField. SwapField reverses the
 * field's bytes on a little-endian host and does nothing on a big-endian one. CheckHeader joins
 * the magic check to the length conversion. The host-order helpers copy with memcpy, so a field
 * may lie at any alignment.
 */
#include "link/swap_setting.h"

#include "base/byte_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pondrel {

namespace {

// Fixed at compile time from std::endian, so the branch in SwapField that a host does not need is
// dropped entirely.
constexpr bool HostIsBigEndian = std::endian::native == std::endian::big;

template <std::size_t N>
void SwapField(std::uint8_t* record, std::size_t offset) {
    // Wire order is big-endian. On a big-endian host the field is already in host order. On a
    // little-endian host reversing converts it: wire bytes 01 02 become 02 01, which reads as
    // 0x0102.
    if constexpr (!HostIsBigEndian) {
        std::reverse(record + offset, record + offset + N);
    }
}

} // namespace

// Unlike SwapField, this reverses on every host, big-endian ones included.
void SwapBytes(std::uint8_t* bytes, std::size_t n) {
    std::reverse(bytes, bytes + n);
}

// The span is the field itself, hence offset 0. Its fixed extent of 2 demands exactly two bytes.
void Swap16(std::span<std::uint8_t, 2> field) {
    SwapField<2>(field.data(), 0);
}

void Swap32(std::span<std::uint8_t, 4> field) {
    SwapField<4>(field.data(), 0);
}

// Only the listed fields are converted, at the positions offsetof gives for CmdRec, so the
// struct's layout must match the wire layout.
void SwapCmdRec(std::span<std::uint8_t, CmdRecSize> record) {
    std::uint8_t* r = record.data();
    SwapField<2>(r, offsetof(CmdRec, command));
    SwapField<2>(r, offsetof(CmdRec, a));
    SwapField<2>(r, offsetof(CmdRec, b));
    SwapField<4>(r, offsetof(CmdRec, c));
}

void SwapLineRec(std::span<std::uint8_t, LineRecSize> record) {
    std::uint8_t* r = record.data();
    SwapField<2>(r, offsetof(LineRec, command));
    SwapField<2>(r, offsetof(LineRec, x1));
    SwapField<2>(r, offsetof(LineRec, y1));
    SwapField<2>(r, offsetof(LineRec, x2));
    SwapField<2>(r, offsetof(LineRec, y2));
    SwapField<4>(r, offsetof(LineRec, color));
}

void SwapRectRec(std::span<std::uint8_t, RectRecSize> record) {
    std::uint8_t* r = record.data();
    SwapField<2>(r, offsetof(RectRec, command));
    SwapField<2>(r, offsetof(RectRec, x1));
    SwapField<2>(r, offsetof(RectRec, y1));
    SwapField<2>(r, offsetof(RectRec, x2));
    SwapField<2>(r, offsetof(RectRec, y2));
    SwapField<4>(r, offsetof(RectRec, frameColor));
    SwapField<4>(r, offsetof(RectRec, fillColor));
}

void SwapTextRec(std::span<std::uint8_t, TextRecHeadSize> record) {
    std::uint8_t* r = record.data();
    SwapField<2>(r, offsetof(TextRec, command));
    SwapField<2>(r, offsetof(TextRec, length));
    SwapField<2>(r, offsetof(TextRec, x));
    SwapField<2>(r, offsetof(TextRec, y));
    SwapField<4>(r, offsetof(TextRec, foreground));
    SwapField<4>(r, offsetof(TextRec, background));
    SwapField<4>(r, offsetof(TextRec, sizeMode));
}

// Only the two-byte length is converted; the magic and the reserved bytes stay as they are.
void SwapHeader(std::span<std::uint8_t, PacketHeaderSize> header) {
    SwapField<2>(header.data(), offsetof(PacketHeader, length));
}

bool CheckHeader(std::span<std::uint8_t, PacketHeaderSize> header) {
    // Compares the first PacketMagic.size() bytes; returning here leaves the header untouched.
    if (!std::equal(PacketMagic.begin(), PacketMagic.end(), header.begin())) {
        return false;
    }
    // The conversion is in place, so each successful call toggles the length between wire order
    // and host order.
    SwapHeader(header);
    return true;
}

// memcpy rather than a pointer cast: no alignment is needed, and no byte order is changed.
std::uint16_t ReadHost16(const std::uint8_t* field) {
    std::uint16_t value;
    std::memcpy(&value, field, sizeof value);
    return value;
}

std::uint32_t ReadHost32(const std::uint8_t* field) {
    std::uint32_t value;
    std::memcpy(&value, field, sizeof value);
    return value;
}

void WriteHost16(std::uint8_t* field, std::uint16_t value) {
    std::memcpy(field, &value, sizeof value);
}

void WriteHost32(std::uint8_t* field, std::uint32_t value) {
    std::memcpy(field, &value, sizeof value);
}

std::uint16_t ReadBigEndian16(const std::uint8_t* field) {
    // Delegates to the span-based reader, whose optional result is flattened to 0 when it fails.
    return ReadBigEndian16(std::span(field, 2), 0).value_or(0); // the field is two bytes long
}

} // namespace pondrel
