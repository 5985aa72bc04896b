/*
 * Builds records and packets for tools and tests. RecordWriter appends each field big-endian into
 * a growing byte buffer, through chainable methods for each record kind. FramePacket wraps a
 * payload in a wire-order header. QueuedItem builds the host-order PacketItem that the queue
 * holds. Both framers take an optional explicit length that may disagree with the payload, so
 * headers that misstate their payload can be produced.
 */
#include "link/record_writer.h"

#include "link/swap_setting.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace pondrel {

namespace {

// Sizes above 65535 throw length_error rather than wrapping: 65536 would otherwise become 0.
std::uint16_t SizeField(std::size_t size) {
    if (size > std::numeric_limits<std::uint16_t>::max()) {
        throw std::length_error("more bytes than a 16-bit length field counts");
    }
    return static_cast<std::uint16_t>(size);
}

} // namespace

void RecordWriter::Put16(std::uint16_t value) {
    // High byte first: 0x1234 appends 0x12 and then 0x34.
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void RecordWriter::Put32(std::uint32_t value) {
    // 0x11223344 goes out as Put16(0x1122) followed by Put16(0x3344).
    Put16(static_cast<std::uint16_t>(value >> 16));
    Put16(static_cast<std::uint16_t>(value & 0xFFFF));
}

// Writes the 12 bytes of CmdRec in its field order, with the reserved field zero; Setup, Clear,
// Pixel and KeepAlive all use this layout.
RecordWriter& RecordWriter::Cmd(std::uint16_t command, std::uint16_t a, std::uint16_t b,
                                std::uint32_t c) {
    Put16(command);
    Put16(a);
    Put16(b);
    Put16(0); // reserved
    Put32(c);
    return *this;
}

RecordWriter& RecordWriter::Setup(std::uint16_t width, std::uint16_t height,
                                  std::uint32_t colourCapability) {
    return Cmd(cmdInit, width, height, colourCapability);
}

RecordWriter& RecordWriter::Clear(std::uint32_t colour) {
    return Cmd(cmdClear, 0, 0, colour);
}

RecordWriter& RecordWriter::Pixel(std::uint16_t x, std::uint16_t y, std::uint32_t colour) {
    return Cmd(cmdPixel, x, y, colour);
}

RecordWriter& RecordWriter::KeepAlive() {
    return Cmd(cmdAlive, 0, 0, 0);
}

RecordWriter& RecordWriter::Line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                                 std::uint16_t y2, std::uint32_t colour) {
    // The 16 bytes of LineRec.
    Put16(cmdLine);
    Put16(x1);
    Put16(y1);
    Put16(x2);
    Put16(y2);
    Put16(0); // reserved
    Put32(colour);
    return *this;
}

RecordWriter& RecordWriter::Rect(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                                 std::uint16_t y2, std::uint32_t frame, std::uint32_t fill) {
    // The 20 bytes of RectRec, with the frame colour before the fill colour.
    Put16(cmdRect);
    Put16(x1);
    Put16(y1);
    Put16(x2);
    Put16(y2);
    Put16(0); // reserved
    Put32(frame);
    Put32(fill);
    return *this;
}

RecordWriter& RecordWriter::Text(std::uint16_t x, std::uint16_t y, std::uint32_t foreground,
                                 std::uint32_t background, std::uint32_t sizeMode,
                                 std::span<const std::uint8_t> text) {
    // Here L always equals the text size. TextRecord lets a caller give another command, such as
    // cmdText2, or a length that disagrees with the text.
    return TextRecord(cmdText, SizeField(text.size()), x, y, foreground, background, sizeMode,
                      text);
}

RecordWriter& RecordWriter::TextRecord(std::uint16_t command, std::uint16_t length, std::uint16_t x,
                                       std::uint16_t y, std::uint32_t foreground,
                                       std::uint32_t background, std::uint32_t sizeMode,
                                       std::span<const std::uint8_t> text) {
    Put16(command);
    Put16(length); // L
    Put16(x);
    Put16(y);
    Put32(foreground);
    Put32(background);
    Put32(sizeMode);
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    // Pads to a multiple of 4: 5 text bytes get 3 zero bytes and 8 get none, matching
    // TextFieldSize.
    bytes_.resize(bytes_.size() + (4 - text.size() % 4) % 4, 0); // filler
    return *this;
}

RecordWriter& RecordWriter::Raw(std::span<const std::uint8_t> bytes) {
    // Appends bytes unchanged, so arbitrary or malformed content can follow a record.
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

WireBytes FramePacket(std::span<const std::uint8_t> payload, std::optional<std::uint16_t> length) {
    // An explicit length goes into the header as given, while the packet's size always follows the
    // payload.
    const std::uint16_t announced = length ? *length : SizeField(payload.size());
    WireBytes packet(PacketHeaderSize + payload.size(), 0);
    std::copy(PacketMagic.begin(), PacketMagic.end(), packet.begin());
    // The length is written big-endian at offset 4; the reserved bytes stay zero from
    // construction.
    packet[offsetof(PacketHeader, length)] = static_cast<std::uint8_t>(announced >> 8);
    packet[offsetof(PacketHeader, length) + 1] = static_cast<std::uint8_t>(announced & 0xFF);
    std::copy(payload.begin(), payload.end(), packet.begin() + PacketHeaderSize);
    return packet;
}

PacketItem QueuedItem(std::span<const std::uint8_t> payload, std::optional<std::uint16_t> length) {
    PacketItem item;
    std::copy(PacketMagic.begin(), PacketMagic.end(), item.bytes.begin());
    // Written in host order, as a PacketItem holds a received length.
    WriteHost16(item.bytes.data() + offsetof(PacketHeader, length),
                length ? *length : SizeField(payload.size()));
    // Payload bytes beyond 1200 are dropped, though the length field may still announce more;
    // payload() clamps such a length when it is read.
    std::copy_n(payload.begin(), std::min(payload.size(), PacketItem::PayloadCapacity),
                item.bytes.begin() + PacketHeaderSize);
    return item;
}

} // namespace pondrel
