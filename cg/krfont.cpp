#include "cg/krfont.h"

#include "cg/fonttable.h"

namespace pondrel {

int IsGb(std::uint8_t b0, std::uint8_t b1) {
    return b0 >= 0xA1 && b0 <= 0xFE && b1 >= 0xA1 && b1 <= 0xFE ? 1 : 0;
}

const std::uint8_t* GbGlyph(std::uint32_t code) {
    if (code > 0xF9FB) {
        code = 0xA1A1;
    }
    const std::uint32_t first = code >> 8;
    const std::uint32_t second = code & 0xFF;
    std::size_t cell = (first - 0xA1) * 94 + (second - 0xA1);
    // A code below 0xA1A1 has no cell; the empty cell of 0xA1A1 stands in rather than memory
    // before the table.
    if (first < 0xA1 || second < 0xA1 || second > 0xFE || cell >= FontGbCells) {
        cell = 0;
    }
    return FontGb().data() + cell * WideCellBytes;
}

int IsKs(std::uint8_t b0, std::uint8_t b1) {
    return b0 >= 0xB0 && b0 <= 0xC8 && b1 >= 0xA1 && b1 <= 0xFE ? 1 : 0;
}

const std::uint8_t* KsGlyph(std::uint32_t code) {
    if (code < 0xB0A1) {
        code = 0xB0A1;
    } else if (code > 0xC8FE) {
        code = 0xC8FE;
    }
    return FontKs().data() + static_cast<std::size_t>(code - 0xB0A1) * WideCellBytes;
}

} // namespace pondrel
