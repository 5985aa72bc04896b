/*
 * GetGlyph sorts the byte pair at text into one of four kinds by CodePage, then copies one cell
 * into the GlyphRec: 16 bytes from Font8x16 for a single byte, or 32 bytes from the Shift-JIS,
 * GB2312 or Hangul table for a pair. IsSjis and SjisIndex hold the Shift-JIS test and its cell
 * numbering.
 */
#include "cg/cg.h"

#include "cg/fonttable.h"
#include "cg/krfont.h"

#include <cstring>

namespace pondrel {

std::uint16_t CodePage = 932;

int IsSjis(std::uint8_t b0, std::uint8_t b1) {
    const bool first = (b0 >= 0x81 && b0 <= 0x9F) || (b0 >= 0xE0 && b0 <= 0xEF);
    const bool second = (b1 >= 0x40 && b1 <= 0x7E) || (b1 >= 0x80 && b1 <= 0xFC);
    return first && second ? 1 : 0;
}

int SjisIndex(std::uint32_t code) {
    if (code >= 0x8000 && code <= 0x9FFF) {
        return static_cast<int>(code - 0x8000);
    }
    if (code >= 0xE000 && code <= 0xEFFF) {
        // The second range follows the first's 8192 cells: 0xE000 - 0xC000 = 0x2000 = 8192, and
        // 0xEFFF gives 12287.
        return static_cast<int>(code - 0xC000);
    }
    return -1;
}

namespace {

enum class PairKind { Single, Sjis, Gb, Ks };

PairKind Classify(std::uint8_t b0, std::uint8_t b1) {
    // GB and Hangul are tested before Shift-JIS because their ranges overlap. Under 936, for
    // example, 0xE0 0xA1 passes both IsGb and IsSjis and must become a GB glyph.
    if (CodePage == 936 && IsGb(b0, b1)) {
        return PairKind::Gb;
    }
    if (CodePage == 949 && IsKs(b0, b1)) {
        return PairKind::Ks;
    }
    // A terminating zero at b1 fails every pair test, so it ends up here as a single byte.
    return IsSjis(b0, b1) ? PairKind::Sjis : PairKind::Single;
}

} // namespace

void GetGlyph(const std::uint8_t* text, GlyphRec& glyph) {
    const std::uint8_t b0 = text[0];
    const std::uint8_t b1 = text[1];
    const std::uint32_t code = b0 * 256u + b1;
    const std::uint8_t* cell = nullptr;
    switch (Classify(b0, b1)) {
    case PairKind::Single:
        glyph.IsDouble = 0;
        // The cell is numbered by the byte value, so byte 0x41 starts at offset 0x410.
        std::memcpy(glyph.Rows.data(), Font8x16().data() + b0 * Font8x16CellBytes,
                    Font8x16CellBytes);
        return;
    case PairKind::Sjis:
        // IsSjis accepted the pair, so SjisIndex has a cell for it.
        cell = FontSjis().data() + static_cast<std::size_t>(SjisIndex(code)) * WideCellBytes;
        break;
    case PairKind::Gb:
        cell = GbGlyph(code);
        break;
    case PairKind::Ks:
        cell = KsGlyph(code);
        break;
    }
    glyph.IsDouble = 1;
    std::memcpy(glyph.Rows.data(), cell, WideCellBytes);
}

} // namespace pondrel
