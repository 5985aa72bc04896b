#pragma once

// The character generator: turns the character that begins at a position of a zero-terminated
// text into a glyph bitmap, one or two text bytes at a time, according to the code page of the
// connected instrument. Every byte pair yields a glyph; no lookup fails, allocates or searches.

#include <array>
#include <cstdint>

namespace pondrel {

// The code page of the connected instrument. 936 tries GB2312 pairs first, 949 Hangul pairs
// first; every other value (0 and 932 included) takes Shift-JIS pairs alone. 932 at start-up;
// connection control sets it each time it opens a link. Read and written on the UI thread only.
extern std::uint16_t CodePage;

struct GlyphRec {
    // 1: the character took two text bytes and Rows holds a 16x16 glyph, 16 rows top to bottom,
    //    each a little-endian 16-bit word with bit 15 the leftmost dot (so the byte of the right
    //    half comes first in memory).
    // 0: it took one byte and the first 16 bytes of Rows hold an 8x16 glyph, one byte a row,
    //    bit 7 the leftmost dot; the last 16 bytes keep what they held.
    std::uint32_t IsDouble;
    std::array<std::uint8_t, 32> Rows;
};

// Fills glyph for the character at text[0]. Reads text[0] and text[1]; text[1] may be the
// terminating zero (it is never taken as the second byte of a pair), and the caller guarantees
// that both bytes are readable and that text[0] is not the terminating zero. The caller steps on
// by two bytes when IsDouble is 1, else by one.
void GetGlyph(const std::uint8_t* text, GlyphRec& glyph);

// 1 when b0 b1 is a Shift-JIS double-byte pair (first byte 0x81-0x9F or 0xE0-0xEF, second byte
// 0x40-0x7E or 0x80-0xFC), else 0.
int IsSjis(std::uint8_t b0, std::uint8_t b1);

// The cell of a Shift-JIS code (first byte * 256 + second byte) in FontSjis: 0x8000-0x9FFF give
// cells 0-8191, 0xE000-0xEFFF cells 8192-12287, every other code -1.
int SjisIndex(std::uint32_t code);

} // namespace pondrel
