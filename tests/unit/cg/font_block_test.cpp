// Checks the built-in font block against the rules of its cells: where the images, the fillers
// and the empty cells lie, and a few glyphs whose looks are known.

#include "cg/cg.h"
#include "cg/fonttable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <iconv.h>
#include <set>
#include <span>
#include <vector>

namespace pondrel {
namespace {

using Bytes = std::span<const std::uint8_t>;

Bytes NarrowCell(std::size_t cell) {
    return Font8x16().subspan(cell * Font8x16CellBytes, Font8x16CellBytes);
}
Bytes WideCell(Bytes table, std::size_t cell) {
    return table.subspan(cell * WideCellBytes, WideCellBytes);
}

bool IsEmpty(Bytes cell) {
    return std::all_of(cell.begin(), cell.end(), [](std::uint8_t b) { return b == 0; });
}
bool Same(Bytes a, Bytes b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A cell's bytes as a value of its fixed size, to be kept in a set. Compared as vectors, whose
// length GCC cannot bound, the cells make GCC 12 warn at -O3 of a read beyond any object.
template <std::size_t N>
std::array<std::uint8_t, N> Image(Bytes cell) {
    std::array<std::uint8_t, N> image{};
    std::copy_n(cell.begin(), std::min(N, cell.size()), image.begin());
    return image;
}

// A 2x2 block in rows 7 and 8, columns 2 and 3.
constexpr std::array<std::uint8_t, 16> NarrowFiller = {0, 0, 0, 0, 0, 0, 0, 0x30, 0x30};
// A 4x4 square in rows 4 to 7, columns 7 to 10: the word 0x01E0, low byte first.
constexpr std::array<std::uint8_t, 32> WideFiller = {
    0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x01, 0xE0, 0x01, 0xE0, 0x01, 0xE0, 0x01};

struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

bool InRanges(std::span<const CodeRange> ranges, std::uint32_t code) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [code](const CodeRange& r) { return code >= r.first && code <= r.last; });
}

// The Shift-JIS pairs to which code page 932 assigns nothing.
constexpr CodeRange SjisUnassigned[] = {
    {0x81AD, 0x81B7}, {0x81C0, 0x81C7}, {0x81CF, 0x81D9}, {0x81E9, 0x81EF}, {0x81F8, 0x81FB},
    {0x8240, 0x824E}, {0x8259, 0x825F}, {0x827A, 0x8280}, {0x829B, 0x829E}, {0x82F2, 0x82FC},
    {0x8397, 0x839E}, {0x83B7, 0x83BE}, {0x83D7, 0x83FC}, {0x8461, 0x846F}, {0x8492, 0x849E},
    {0x84BF, 0x86FC}, {0x875E, 0x875E}, {0x8776, 0x877D}, {0x879D, 0x889E}, {0x9873, 0x989E},
    {0xEAA5, 0xECFC}, {0xEEED, 0xEEEE}, {0xEF40, 0xEFFC},
};

// GB2312 codes shown empty, and the codes outside GB2312 that may hold an image or nothing.
constexpr CodeRange GbEmpty[] = {{0xA1A1, 0xA1A1}, {0xA9AA, 0xA9AF}};
constexpr CodeRange GbExtras[] = {
    {0xA2F0, 0xA2F0}, {0xA2FD, 0xA2FD}, {0xA8BB, 0xA8C0}, {0xAAA1, 0xABFE}, {0xADA1, 0xADFE},
    {0xACA1, 0xACC2}, {0xACC4, 0xACDA}, {0xACDC, 0xACF9}, {0xAEA1, 0xAEBE}, {0xAED2, 0xAED6},
    {0xAEDC, 0xAEED}, {0xF8A1, 0xF9DE}, {0xF9E0, 0xF9E0}, {0xF9F1, 0xF9F3}, {0xF9F8, 0xF9F8},
};

// Whether glibc's EUC-CN assigns a character to a pair: the independent word on which GB2312
// codes are assigned.
class EucCn {
public:
    EucCn() : cd_(iconv_open("UTF-32LE", "EUC-CN")) {}
    ~EucCn() {
        if (Valid()) {
            iconv_close(cd_);
        }
    }
    EucCn(const EucCn&) = delete;
    EucCn& operator=(const EucCn&) = delete;
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    bool Assigns(std::uint32_t code) {
        char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        char out[8];
        char* inPtr = in;
        char* outPtr = out;
        std::size_t inLeft = sizeof in;
        std::size_t outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
               inLeft == 0 && outLeft == 4;
    }

private:
    iconv_t cd_;
};

TEST(FontBlockTest, TablesAreCutFromOneBlockInOrder) {
    const Bytes block = FontBlock();
    ASSERT_EQ(block.size(), 864544u);
    EXPECT_EQ(Font8x16().data(), block.data());
    EXPECT_EQ(Font8x16().size(), 4096u);
    EXPECT_EQ(FontSjis().data(), block.data() + 4096);
    EXPECT_EQ(FontSjis().size(), 393216u);
    EXPECT_EQ(FontGb().data(), block.data() + 4096 + 393216);
    EXPECT_EQ(FontGb().size(), 267616u);
    EXPECT_EQ(FontKs().data(), block.data() + 4096 + 393216 + 267616);
    EXPECT_EQ(FontKs().size(), 199616u);
}

TEST(FontBlockTest, SingleByteCellsHoldImagesFillersAndOneBlank) {
    for (std::size_t b = 0; b < 256; ++b) {
        const Bytes cell = NarrowCell(b);
        const bool character = (b >= 0x21 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF && b != 0xA5);
        if (b == 0x20) {
            EXPECT_TRUE(IsEmpty(cell)) << "byte " << b;
        } else if (character) {
            EXPECT_FALSE(IsEmpty(cell)) << "byte " << b;
            EXPECT_FALSE(Same(cell, NarrowFiller)) << "byte " << b;
        } else {
            EXPECT_TRUE(Same(cell, NarrowFiller)) << "byte " << b;
        }
    }
    // The printable ASCII and katakana images are each their own.
    std::set<std::array<std::uint8_t, Font8x16CellBytes>> images;
    for (std::size_t b = 0x21; b <= 0xDF; ++b) {
        if (b <= 0x7E || (b >= 0xA1 && b != 0xA5)) {
            images.insert(Image<Font8x16CellBytes>(NarrowCell(b)));
        }
    }
    EXPECT_EQ(images.size(), 94u + 62u);
}

TEST(FontBlockTest, ShiftJisCellsHoldImagesFillersOrNothing) {
    int listed = 0;
    std::vector<bool> reached(FontSjisCells);
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        if (IsSjis(static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)) == 0) {
            continue;
        }
        const int index = SjisIndex(code);
        ASSERT_GE(index, 0) << std::hex << code;
        reached[static_cast<std::size_t>(index)] = true;
        const Bytes cell = WideCell(FontSjis(), static_cast<std::size_t>(index));
        if (InRanges(SjisUnassigned, code)) {
            ++listed;
            EXPECT_TRUE(Same(cell, WideFiller)) << std::hex << code;
        } else if (code == 0x8140) {
            EXPECT_TRUE(IsEmpty(cell));
        } else {
            EXPECT_FALSE(IsEmpty(cell)) << std::hex << code;
            EXPECT_FALSE(Same(cell, WideFiller)) << std::hex << code;
        }
    }
    EXPECT_EQ(listed, 1500);
    for (std::size_t index = 0; index < FontSjisCells; ++index) {
        if (!reached[index]) {
            EXPECT_TRUE(IsEmpty(WideCell(FontSjis(), index))) << "cell " << index;
        }
    }
}

TEST(FontBlockTest, GbCellsHoldGb2312AndNothingUnlisted) {
    EucCn eucCn;
    ASSERT_TRUE(eucCn.Valid());
    for (std::size_t index = 0; index < FontGbCells; ++index) {
        const std::uint32_t code = (0xA1 + index / 94) << 8 | (0xA1 + index % 94);
        const Bytes cell = WideCell(FontGb(), index);
        if (InRanges(GbEmpty, code)) {
            EXPECT_TRUE(IsEmpty(cell)) << std::hex << code;
        } else if (eucCn.Assigns(code)) {
            EXPECT_FALSE(IsEmpty(cell)) << std::hex << code;
        } else if (!InRanges(GbExtras, code)) {
            EXPECT_TRUE(IsEmpty(cell)) << std::hex << code;
        }
    }
}

TEST(FontBlockTest, HangulCellsHoldDistinctSyllablesOnlyForTrailBytesA1ToFE) {
    std::set<std::array<std::uint8_t, WideCellBytes>> syllables;
    for (std::size_t index = 0; index < FontKsCells; ++index) {
        const std::size_t second = (0xA1 + index) % 256;
        const Bytes cell = WideCell(FontKs(), index);
        if (second >= 0xA1 && second <= 0xFE) {
            EXPECT_FALSE(IsEmpty(cell)) << "cell " << index;
            syllables.insert(Image<WideCellBytes>(cell));
        } else {
            EXPECT_TRUE(IsEmpty(cell)) << "cell " << index;
        }
    }
    EXPECT_EQ(syllables.size(), 2350u);
}

TEST(FontBlockTest, KnownGlyphs) {
    EXPECT_FALSE(Same(NarrowCell('A'), NarrowCell('B')));
    // Unifont's backslash: 0x5C shows the yen sign in its place.
    constexpr std::array<std::uint8_t, 16> backslash = {
        0, 0, 0, 0, 0x40, 0x40, 0x20, 0x10, 0x10, 0x08, 0x08, 0x04, 0x02, 0x02, 0, 0};
    EXPECT_FALSE(IsEmpty(NarrowCell(0x5C)));
    EXPECT_FALSE(Same(NarrowCell(0x5C), backslash));
    EXPECT_FALSE(Same(NarrowCell(0x5C), NarrowCell(0x2F)));

    // Hiragana a: its topmost dot is alone in row 1 at column 7, which is bit 8 of the row's
    // little-endian word, so the second byte of the row carries it.
    const Bytes a = WideCell(FontSjis(), 672);
    EXPECT_FALSE(IsEmpty(a));
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a[2], 0x00);
    EXPECT_EQ(a[3], 0x01);

    // The first Hangul syllable and the first hanzi are real images, not fillers.
    EXPECT_FALSE(IsEmpty(WideCell(FontKs(), 0)));
    EXPECT_FALSE(IsEmpty(WideCell(FontGb(), 1410)));
    EXPECT_FALSE(Same(WideCell(FontGb(), 1410), WideFiller));
    EXPECT_TRUE(IsEmpty(WideCell(FontGb(), 0)));

    // Pinyin a with macron (0xA8A1) is 8 dots wide in Unifont: centred in its 16-dot cell, it
    // leaves the outer 4 columns on each side blank.
    const Bytes macron = WideCell(FontGb(), 658);
    EXPECT_FALSE(IsEmpty(macron));
    for (std::size_t row = 0; row < 16; ++row) {
        const unsigned word = macron[2 * row] | macron[2 * row + 1] << 8;
        EXPECT_EQ(word & 0xF00Fu, 0u) << "row " << row;
    }
}

} // namespace
} // namespace pondrel
