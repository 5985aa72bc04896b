#pragma once

// Writes what an instrument sends on the link: drawing records in wire order (big-endian fields,
// reserved bytes and text filler zero) and packets framed with the "LCDS" header. It is the one
// maker of such bytes for the tests, benchmarks, fuzzers and tools that feed the framing and the
// interpreter or stand in for an instrument; the program itself sends only its three messages
// (link/messages.h).
//
// Nothing that is written is checked against what a reader takes: the writer must also make the
// faulty records and packets that the readers are tested with (an unknown command code, a text
// length that reaches beyond its record, a cut record, a header that announces another length).

#include "link/formats.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pondrel {

using WireBytes = std::vector<std::uint8_t>;

// The records of one payload, appended in the order of the calls.
class RecordWriter {
public:
    // SetupRec: the instrument's screen size; colour capability 0 announces a monochrome screen.
    RecordWriter& Setup(std::uint16_t width, std::uint16_t height, std::uint32_t colourCapability);
    RecordWriter& Clear(std::uint32_t colour);
    RecordWriter& Pixel(std::uint16_t x, std::uint16_t y, std::uint32_t colour);
    RecordWriter& Line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                       std::uint32_t colour);
    // A fill of InstrColorNone leaves the rectangle unfilled.
    RecordWriter& Rect(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                       std::uint32_t frame, std::uint32_t fill);
    // A TextRec of cmdText whose L is the size of text (at most 65535 bytes).
    RecordWriter& Text(std::uint16_t x, std::uint16_t y, std::uint32_t foreground,
                       std::uint32_t background, std::uint32_t sizeMode,
                       std::span<const std::uint8_t> text);
    // Any TextRec: the command (cmdText2, or an invalid one) and L as given, whatever the text
    // holds. The field is the text itself, padded with zeros to a multiple of 4 of its own size,
    // so an L that differs from the text's size makes a record that lies about its extent.
    RecordWriter& TextRecord(std::uint16_t command, std::uint16_t length, std::uint16_t x,
                             std::uint16_t y, std::uint32_t foreground, std::uint32_t background,
                             std::uint32_t sizeMode, std::span<const std::uint8_t> text);
    RecordWriter& KeepAlive();
    // A record of the CmdRec layout with any command code, valid or not.
    RecordWriter& Cmd(std::uint16_t command, std::uint16_t a, std::uint16_t b, std::uint32_t c);
    // Bytes as they are given: a cut record, a stray byte.
    RecordWriter& Raw(std::span<const std::uint8_t> bytes);

    // Everything written so far, in wire order.
    const WireBytes& Bytes() const { return bytes_; }

private:
    void Put16(std::uint16_t value);
    void Put32(std::uint32_t value);

    WireBytes bytes_;
};

// One packet as it lies on the wire: "LCDS", the length in big-endian order, two reserved zero
// bytes, the payload. The length is the payload's size unless one is given, which may lie; a
// payload of more than 65535 bytes has no length of its own and throws std::length_error.
WireBytes FramePacket(std::span<const std::uint8_t> payload,
                      std::optional<std::uint16_t> length = std::nullopt);

// An item as the framing queues it: "LCDS", the length in host order, the payload in wire order
// as far as the item's 1200 payload bytes reach, zeros behind it. The length is the payload's
// size unless one is given; it may announce more than the item holds, which the framing never
// does and the interpreter must not trust.
PacketItem QueuedItem(std::span<const std::uint8_t> payload,
                      std::optional<std::uint16_t> length = std::nullopt);

} // namespace pondrel
