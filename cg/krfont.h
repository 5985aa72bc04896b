#pragma once

// The GB2312 and Hangul (KS X 1001) pair tests and the cell addressing of their font tables.
// The cell lookups clamp out-of-range codes onto an existing cell, so they always return a
// pointer to 32 readable bytes in the 16x16 format of GlyphRec::Rows.

#include <cstdint>

namespace pondrel {

// 1 when both bytes lie from 0xA1 to 0xFE, else 0.
int IsGb(std::uint8_t b0, std::uint8_t b1);

// The 32-byte FontGb cell of a GB2312 code (first byte * 256 + second byte), at
// (first - 0xA1) * 94 + (second - 0xA1). Codes above 0xF9FB show the empty cell of 0xA1A1.
// Callers pass codes whose bytes IsGb accepts.
const std::uint8_t* GbGlyph(std::uint32_t code);

// 1 when the first byte lies from 0xB0 to 0xC8 and the second from 0xA1 to 0xFE, else 0.
int IsKs(std::uint8_t b0, std::uint8_t b1);

// The 32-byte FontKs cell of a Hangul code, at code - 0xB0A1; codes below 0xB0A1 or above 0xC8FE
// are clamped to those ends.
const std::uint8_t* KsGlyph(std::uint32_t code);

} // namespace pondrel
