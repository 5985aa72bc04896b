#pragma once

// What lies on the TCP link to an instrument: the packet header, the command codes and the
// layout of every record. All multi-byte fields are big-endian on the wire; swap_setting.h
// converts them in place. The structs below describe the host-order image of each layout; their
// natural alignment gives exactly the wire offsets, which the static_asserts pin down.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pondrel {

// Command codes, the first u16 of every record.
inline constexpr std::uint16_t cmdInit = 0x1000; // SetupRec from the instrument, SetupReplyRec back
inline constexpr std::uint16_t cmdClear = 0x1001; // ClearRec
inline constexpr std::uint16_t cmdPixel = 0x1002; // PixelRec from the instrument, TouchRec back
inline constexpr std::uint16_t cmdLine = 0x1003;  // LineRec
inline constexpr std::uint16_t cmdRect = 0x1004;  // RectRec
inline constexpr std::uint16_t cmdText = 0x1005;  // TextRec, drawn
inline constexpr std::uint16_t cmdText2 = 0x1006; // TextRec of a second kind, skipped
inline constexpr std::uint16_t cmdAlive = 0x1007; // KeepAliveRec, both ways

inline constexpr bool IsValidCommand(std::uint16_t cmd) {
    return cmd >= cmdInit && cmd <= cmdAlive;
}

// An InstrColor that stands for no colour: no rectangle fill, a transparent text background.
inline constexpr std::uint32_t InstrColorNone = 0xFFFFFFFD;

inline constexpr std::array<std::uint8_t, 4> PacketMagic = {'L', 'C', 'D', 'S'};

struct PacketHeader {
    std::uint8_t magic[4]; // "LCDS"
    std::uint16_t length;  // payload bytes behind the header
    std::uint16_t reserved;
};

// The common layout of SetupRec, SetupReplyRec, ClearRec, PixelRec, TouchRec and KeepAliveRec.
struct CmdRec {
    std::uint16_t command;
    std::uint16_t a;
    std::uint16_t b;
    std::uint16_t reserved;
    std::uint32_t c;
};

struct LineRec {
    std::uint16_t command;
    std::uint16_t x1;
    std::uint16_t y1;
    std::uint16_t x2;
    std::uint16_t y2;
    std::uint16_t reserved;
    std::uint32_t color;
};

struct RectRec {
    std::uint16_t command;
    std::uint16_t x1;
    std::uint16_t y1;
    std::uint16_t x2;
    std::uint16_t y2;
    std::uint16_t reserved;
    std::uint32_t frameColor;
    std::uint32_t fillColor;
};

// The 20-byte head of a TextRec; L text bytes follow, padded to a multiple of 4.
struct TextRec {
    std::uint16_t command;
    std::uint16_t length; // L
    std::uint16_t x;      // 0xFFFF keeps the text cursor's x
    std::uint16_t y;      // 0xFFFF keeps the text cursor's y
    std::uint32_t foreground;
    std::uint32_t background;
    std::uint32_t sizeMode;
};

inline constexpr std::size_t PacketHeaderSize = 8;
inline constexpr std::size_t CmdRecSize = 12;
inline constexpr std::size_t LineRecSize = 16;
inline constexpr std::size_t RectRecSize = 20;
inline constexpr std::size_t TextRecHeadSize = 20;

static_assert(sizeof(PacketHeader) == PacketHeaderSize && offsetof(PacketHeader, length) == 4);
static_assert(sizeof(CmdRec) == CmdRecSize && offsetof(CmdRec, c) == 8);
static_assert(sizeof(LineRec) == LineRecSize && offsetof(LineRec, color) == 12);
static_assert(sizeof(RectRec) == RectRecSize && offsetof(RectRec, fillColor) == 16);
static_assert(sizeof(TextRec) == TextRecHeadSize && offsetof(TextRec, sizeMode) == 16);

// The text field of a TextRec holds L bytes rounded up to a multiple of 4.
inline constexpr std::size_t TextFieldSize(std::uint16_t length) {
    return (static_cast<std::size_t>(length) + 3u) & ~std::size_t{3};
}
inline constexpr std::size_t TextRecSize(std::uint16_t length) {
    return TextRecHeadSize + TextFieldSize(length);
}

// One received packet: its header, with the length already in host order, and room for the
// largest payload the program takes. Outgoing messages are built in the same layout.
struct PacketItem {
    static constexpr std::size_t PayloadCapacity = 1200;
    static constexpr std::size_t Size = PacketHeaderSize + PayloadCapacity;

    std::array<std::uint8_t, Size> bytes{};

    std::span<std::uint8_t, PacketHeaderSize> header() {
        return std::span(bytes).first<PacketHeaderSize>();
    }
    // The header's length field, read in host order.
    std::uint16_t length() const;
    // The payload bytes that the header announces, never more than the item holds.
    std::span<std::uint8_t> payload();
};
static_assert(sizeof(PacketItem) == 1208);

} // namespace pondrel
