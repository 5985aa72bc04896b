#pragma once

// Byte-order converters: each turns one layout between wire order (big-endian) and host order
// in place. On a little-endian host a conversion reverses the bytes of each listed field, so the
// same converter serves both directions and converting twice restores the bytes. Reserved and
// text bytes are never touched.

#include "link/formats.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace pondrel {

void SwapBytes(std::uint8_t* bytes, std::size_t n);
void Swap16(std::span<std::uint8_t, 2> field);
void Swap32(std::span<std::uint8_t, 4> field);

void SwapCmdRec(std::span<std::uint8_t, CmdRecSize> record);
void SwapLineRec(std::span<std::uint8_t, LineRecSize> record);
void SwapRectRec(std::span<std::uint8_t, RectRecSize> record);
// Converts the 20-byte head; the text behind it is left alone.
void SwapTextRec(std::span<std::uint8_t, TextRecHeadSize> record);
void SwapHeader(std::span<std::uint8_t, PacketHeaderSize> header);

// False, with nothing changed, when the magic is not "LCDS" (case-sensitive). Otherwise the
// length field is converted as by SwapHeader and the answer is true: a second successful call on
// the same header puts the length back into wire order, which the framing relies on.
bool CheckHeader(std::span<std::uint8_t, PacketHeaderSize> header);

// Reads a field of a buffer in host order; the one rule for wire fields that are already
// converted. Big-endian reads of unconverted fields go through ReadBigEndian16.
std::uint16_t ReadHost16(const std::uint8_t* field);
std::uint32_t ReadHost32(const std::uint8_t* field);
void WriteHost16(std::uint8_t* field, std::uint16_t value);
void WriteHost32(std::uint8_t* field, std::uint32_t value);
std::uint16_t ReadBigEndian16(const std::uint8_t* field);

} // namespace pondrel
