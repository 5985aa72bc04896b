/*
 * Tests fix how GetGlyph picks a glyph for the bytes at a text position under the global CodePage.
 * It fills a GlyphRec either from the 8x16 single-byte font or from the Shift-JIS, GB or KS
 * double-byte table, and sets IsDouble to 1 for a two-byte character. CodePageScope sets CodePage
 * for one test and puts 932 back, because every lookup reads that shared global. Further tests fix
 * the byte ranges that IsSjis, IsGb and IsKs accept, the cells SjisIndex maps codes to, and where
 * GbGlyph and KsGlyph land for codes outside their tables.
 */
#include "cg/cg.h"
#include "cg/fonttable.h"
#include "cg/krfont.h"
#include "tests/support/case_name.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <span>

namespace pondrel {
namespace {

// Sets CodePage for one test and puts back the start-up value afterwards.
class CodePageScope {
public:
    // Every GetGlyph call in this scope reads the value set here.
    explicit CodePageScope(std::uint16_t codePage) { CodePage = codePage; }
    // Puts back the fixed start-up value 932, which CodePageTest checks, and not the value it
    // replaced.
    ~CodePageScope() { CodePage = 932; }
    // Copying is deleted so that each setting is put back only once.
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;
};

enum class Table { Font8x16, FontSjis, FontGb, FontKs };

// Slices one cell out of a font table: single-byte cells are Font8x16CellBytes long and
// double-byte cells WideCellBytes long.
std::span<const std::uint8_t> CellOf(Table table, std::size_t cell) {
    switch (table) {
    case Table::Font8x16:
        return Font8x16().subspan(cell * Font8x16CellBytes, Font8x16CellBytes);
    case Table::FontSjis:
        return FontSjis().subspan(cell * WideCellBytes, WideCellBytes);
    case Table::FontGb:
        return FontGb().subspan(cell * WideCellBytes, WideCellBytes);
    case Table::FontKs:
        return FontKs().subspan(cell * WideCellBytes, WideCellBytes);
    }
    return {};
}

// A record whose bytes all hold a marker, so that a test sees which bytes a lookup wrote.
GlyphRec MarkedGlyph() {
    // 0xEEEEEEEE is neither 0 nor 1, so a lookup that forgets to set IsDouble shows up; the 0xEE
    // rows show which bytes it wrote.
    GlyphRec glyph{};
    glyph.IsDouble = 0xEEEEEEEE;
    glyph.Rows.fill(0xEE);
    return glyph;
}

struct GlyphCase {
    const char* name;
    std::uint16_t codePage;
    std::array<std::uint8_t, 2> text; // the byte at the position and the one after it
    Table table;                      // Font8x16 for a single byte, else the table of the pair
    std::size_t cell;
    friend void PrintTo(const GlyphCase& c, std::ostream* os) { *os << c.name; }
};

class GetGlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GetGlyphTest, CopiesTheCellOfTheRightTable) {
    const GlyphCase& c = GetParam();
    const CodePageScope scope(c.codePage);
    GlyphRec glyph = MarkedGlyph();
    // GetGlyph may read the second byte, so text always holds two bytes.
    GetGlyph(c.text.data(), glyph);

    const auto expected = CellOf(c.table, c.cell);
    if (c.table == Table::Font8x16) {
        EXPECT_EQ(glyph.IsDouble, 0u);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), glyph.Rows.begin()));
        // The second half of the record is not the single-byte glyph's and stays as it was.
        EXPECT_TRUE(std::all_of(glyph.Rows.begin() + 16, glyph.Rows.end(),
                                [](std::uint8_t b) { return b == 0xEE; }));
    } else {
        EXPECT_EQ(glyph.IsDouble, 1u);
        // The four-iterator equal also needs the lengths to match, so a wide cell must fill the
        // whole Rows array.
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.end(), glyph.Rows.begin(), glyph.Rows.end()));
    }
}

// Worked cells: Shift-JIS 82 A0 is 0x82A0 - 0x8000 = 672, and E0 40 is 8192 + 0x40 = 8256. For GB,
// cell = (b0 - 0xA1) * 94 + (b1 - 0xA1), so B0 A1 gives 15 * 94 = 1410. Past F9 FB the GB lookup
// lands on cell 0. The KS cell is the code minus 0xB0A1, so C8 FE gives 6237. A lead byte before
// the terminating zero is drawn alone.
INSTANTIATE_TEST_SUITE_P(
    Lookups, GetGlyphTest,
    ::testing::Values(
        GlyphCase{"Cp932LetterA", 932, {0x41, 0x42}, Table::Font8x16, 0x41},
        GlyphCase{"Cp932Yen", 932, {0x5C, 0x00}, Table::Font8x16, 0x5C},
        GlyphCase{"Cp932Byte80", 932, {0x80, 0x40}, Table::Font8x16, 0x80},
        GlyphCase{"Cp932ByteA0", 932, {0xA0, 0xA0}, Table::Font8x16, 0xA0},
        GlyphCase{"Cp932ByteFF", 932, {0xFF, 0x40}, Table::Font8x16, 0xFF},
        GlyphCase{"Cp932HiraganaA", 932, {0x82, 0xA0}, Table::FontSjis, 672},
        GlyphCase{"Cp932FirstOfUpperBlock", 932, {0xE0, 0x40}, Table::FontSjis, 8256},
        GlyphCase{"Cp932LastCell", 932, {0xEF, 0xFC}, Table::FontSjis, 12284},
        GlyphCase{"Cp932SecondByteBelowRange", 932, {0x81, 0x3F}, Table::Font8x16, 0x81},
        GlyphCase{"Cp932SecondByte7F", 932, {0x81, 0x7F}, Table::Font8x16, 0x81},
        GlyphCase{"Cp932SecondByteFD", 932, {0x81, 0xFD}, Table::Font8x16, 0x81},
        GlyphCase{"Cp932LeadBeforeTerminator", 932, {0x81, 0x00}, Table::Font8x16, 0x81},
        GlyphCase{"Cp932KatakanaIsNoLead", 932, {0xB0, 0xA1}, Table::Font8x16, 0xB0},
        GlyphCase{"Cp932UnassignedPair", 932, {0x85, 0x40}, Table::FontSjis, 0x0540},
        GlyphCase{"Cp0HiraganaA", 0, {0x82, 0xA0}, Table::FontSjis, 672},
        GlyphCase{"Cp936FirstHanzi", 936, {0xB0, 0xA1}, Table::FontGb, 1410},
        GlyphCase{"Cp936LastHanzi", 936, {0xF7, 0xFE}, Table::FontGb, 8177},
        GlyphCase{"Cp936LastCell", 936, {0xF9, 0xFB}, Table::FontGb, 8362},
        GlyphCase{"Cp936PastLastCell", 936, {0xF9, 0xFC}, Table::FontGb, 0},
        GlyphCase{"Cp936FirstByteFE", 936, {0xFE, 0xFE}, Table::FontGb, 0},
        GlyphCase{"Cp936SjisLeadInGbRange", 936, {0xE0, 0xA1}, Table::FontGb, 5922},
        GlyphCase{"Cp936FallsBackToSjis", 936, {0x82, 0xA0}, Table::FontSjis, 672},
        GlyphCase{"Cp936LeadBeforeTerminator", 936, {0xB0, 0x00}, Table::Font8x16, 0xB0},
        GlyphCase{"Cp949FirstSyllable", 949, {0xB0, 0xA1}, Table::FontKs, 0},
        GlyphCase{"Cp949LastSyllable", 949, {0xC8, 0xFE}, Table::FontKs, 6237},
        GlyphCase{"Cp949KatakanaThenA", 949, {0xB1, 0x41}, Table::Font8x16, 0xB1},
        GlyphCase{"Cp949LeadBeforeTerminator", 949, {0xB1, 0x00}, Table::Font8x16, 0xB1},
        GlyphCase{"Cp949FallsBackToSjis", 949, {0xE0, 0xA1}, Table::FontSjis, 8353},
        GlyphCase{"Cp949SymbolRowIsNoPair", 949, {0xA1, 0xA1}, Table::Font8x16, 0xA1},
        GlyphCase{"Cp949PastLastRow", 949, {0xC9, 0xA1}, Table::Font8x16, 0xC9}),
    testing::CaseName{});

// A text is walked the way text drawing walks it: one or two bytes a step by IsDouble.
TEST(GetGlyphTest, WalkingATextStepsByTheCharacterWidths) {
    // A zero-terminated text, the IsDouble value expected for each character in turn, and how many
    // characters it holds.
    struct Walk {
        std::uint16_t codePage;
        std::array<std::uint8_t, 8> text;
        std::array<std::uint32_t, 6> isDouble;
        int characters;
    };
    // Example for 949: B1 then 41 are two single bytes, B0 A1 is one pair, and B1 before the zero
    // is single, giving 0 0 1 0 and 4 characters.
    const Walk walks[] = {
        {932, {0x41, 0x82, 0xA0, 0x81, 0x3F, 0x81, 0x00}, {0, 1, 0, 0, 0}, 5},
        {949, {0xB1, 0x41, 0xB0, 0xA1, 0xB1, 0x00}, {0, 0, 1, 0}, 4},
        {936, {0xB0, 0xA1, 0x82, 0xA0, 0xF9, 0x00}, {1, 1, 0}, 3},
    };
    for (const Walk& walk : walks) {
        const CodePageScope scope(walk.codePage);
        int characters = 0;
        for (std::size_t at = 0; walk.text[at] != 0; ++characters) {
            // This stops the walk before isDouble is read past the expected count when a lookup
            // steps too short.
            ASSERT_LT(characters, walk.characters) << "code page " << walk.codePage;
            GlyphRec glyph = MarkedGlyph();
            GetGlyph(&walk.text[at], glyph);
            EXPECT_EQ(glyph.IsDouble, walk.isDouble[characters])
                << "code page " << walk.codePage << ", character " << characters;
            // The step is taken from what GetGlyph reported, just as text drawing does, so a wrong
            // IsDouble knocks every later character out of line.
            at += glyph.IsDouble == 1 ? 2 : 1;
        }
        EXPECT_EQ(characters, walk.characters) << "code page " << walk.codePage;
    }
}

// Compares only the cell bytes the lookup writes for its width; past a single-byte cell both
// records still hold the marker.
bool SameGlyph(const GlyphRec& a, const GlyphRec& b) {
    if (a.IsDouble != b.IsDouble) {
        return false;
    }
    const std::size_t bytes = a.IsDouble == 1 ? WideCellBytes : Font8x16CellBytes;
    return std::memcmp(a.Rows.data(), b.Rows.data(), bytes) == 0;
}

// Every byte pair: the terminating zero never completes a pair, and every code page but 936
// and 949 reads text exactly as 932 does.
TEST(GetGlyphTest, EveryPairUnderEveryCodePage) {
    // Code pages that must behave exactly like 932; the list includes 0, the top value 65535 and
    // the neighbours of 936 and 949.
    const std::uint16_t alike[] = {0, 1, 437, 931, 933, 935, 937, 948, 950, 65001, 65535};
    const std::uint16_t all[] = {932, 936, 949};
    // b0 starts at 1 because a zero first byte is the terminator itself.
    for (unsigned b0 = 1; b0 < 256; ++b0) {
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            const std::uint8_t text[] = {static_cast<std::uint8_t>(b0),
                                         static_cast<std::uint8_t>(b1)};
            // Each pair is first read under 932 to give the reference for the code pages in alike.
            GlyphRec reference = MarkedGlyph();
            {
                const CodePageScope scope(932);
                GetGlyph(text, reference);
            }
            for (std::uint16_t codePage : alike) {
                const CodePageScope scope(codePage);
                GlyphRec glyph = MarkedGlyph();
                GetGlyph(text, glyph);
                // ASSERT stops at the first mismatch instead of reporting it for tens of thousands
                // of pairs.
                ASSERT_TRUE(SameGlyph(glyph, reference))
                    << "code page " << codePage << ", bytes " << b0 << " " << b1;
            }
            // With a zero second byte, none of the three code pages may report a double-byte
            // character.
            if (b1 == 0) {
                for (std::uint16_t codePage : all) {
                    const CodePageScope scope(codePage);
                    GlyphRec glyph = MarkedGlyph();
                    GetGlyph(text, glyph);
                    ASSERT_EQ(glyph.IsDouble, 0u) << "code page " << codePage << ", byte " << b0;
                }
            }
        }
    }
}

// CodePageScope restores exactly this value, so this must hold at start-up for its restore to be
// right.
TEST(CodePageTest, IsShiftJisAtStartUp) {
    EXPECT_EQ(CodePage, 932);
}

struct PairTestCase {
    const char* name;
    // One of IsSjis, IsGb or IsKs, each taking the lead and trail byte and returning 1 or 0.
    int (*test)(std::uint8_t, std::uint8_t);
    std::uint8_t b0;
    std::uint8_t b1;
    int expected;
    friend void PrintTo(const PairTestCase& c, std::ostream* os) { *os << c.name; }
};

class PairTest : public ::testing::TestWithParam<PairTestCase> {};

TEST_P(PairTest, AcceptsExactlyTheRanges) {
    const PairTestCase& c = GetParam();
    EXPECT_EQ(c.test(c.b0, c.b1), c.expected);
}

// Bounds fixed here: a Shift-JIS lead is 81 to 9F or E0 to EF, and its trail is 40 to 7E or 80 to
// FC. GB takes A1 to FE for both bytes. A KS lead runs from B0 to C8, with a trail from A1 to FE.
INSTANTIATE_TEST_SUITE_P(Bounds, PairTest,
                         ::testing::Values(PairTestCase{"SjisLead80", IsSjis, 0x80, 0x40, 0},
                                           PairTestCase{"SjisLead81", IsSjis, 0x81, 0x40, 1},
                                           PairTestCase{"SjisLead9F", IsSjis, 0x9F, 0xFC, 1},
                                           PairTestCase{"SjisLeadA0", IsSjis, 0xA0, 0x40, 0},
                                           PairTestCase{"SjisLeadDF", IsSjis, 0xDF, 0x40, 0},
                                           PairTestCase{"SjisLeadE0", IsSjis, 0xE0, 0x40, 1},
                                           PairTestCase{"SjisLeadEF", IsSjis, 0xEF, 0x7E, 1},
                                           PairTestCase{"SjisLeadF0", IsSjis, 0xF0, 0x40, 0},
                                           PairTestCase{"SjisTrail3F", IsSjis, 0x81, 0x3F, 0},
                                           PairTestCase{"SjisTrail7E", IsSjis, 0x81, 0x7E, 1},
                                           PairTestCase{"SjisTrail7F", IsSjis, 0x81, 0x7F, 0},
                                           PairTestCase{"SjisTrail80", IsSjis, 0x81, 0x80, 1},
                                           PairTestCase{"SjisTrailFC", IsSjis, 0x81, 0xFC, 1},
                                           PairTestCase{"SjisTrailFD", IsSjis, 0x81, 0xFD, 0},
                                           PairTestCase{"GbLeadA0", IsGb, 0xA0, 0xA1, 0},
                                           PairTestCase{"GbLowest", IsGb, 0xA1, 0xA1, 1},
                                           PairTestCase{"GbHighest", IsGb, 0xFE, 0xFE, 1},
                                           PairTestCase{"GbLeadFF", IsGb, 0xFF, 0xA1, 0},
                                           PairTestCase{"GbTrailA0", IsGb, 0xB0, 0xA0, 0},
                                           PairTestCase{"GbTrailFF", IsGb, 0xB0, 0xFF, 0},
                                           PairTestCase{"KsLeadAF", IsKs, 0xAF, 0xA1, 0},
                                           PairTestCase{"KsLowest", IsKs, 0xB0, 0xA1, 1},
                                           PairTestCase{"KsHighest", IsKs, 0xC8, 0xFE, 1},
                                           PairTestCase{"KsLeadC9", IsKs, 0xC9, 0xA1, 0},
                                           PairTestCase{"KsTrailA0", IsKs, 0xB0, 0xA0, 0},
                                           PairTestCase{"KsTrailFF", IsKs, 0xB0, 0xFF, 0}),
                         testing::CaseName{});

TEST(SjisIndexTest, MapsBothBlocksAndNothingElse) {
    // 0x8000 to 0x9FFF map to code - 0x8000 (0 to 8191); 0xE000 to 0xEFFF map to 8192 + code -
    // 0xE000 (up to 12287). Every other code gives -1, including ones above 16 bits.
    const std::pair<std::uint32_t, int> rows[] = {
        {0x0000, -1}, {0x7FFF, -1}, {0x8000, 0},    {0x82A0, 672},    {0x9FFF, 8191},
        {0xA000, -1}, {0xDFFF, -1}, {0xE000, 8192}, {0xE0A1, 8353},   {0xEFFF, 12287},
        {0xF000, -1}, {0xFFFF, -1}, {0x18000, -1},  {0xFFFFFFFF, -1},
    };
    for (const auto& [code, cell] : rows) {
        EXPECT_EQ(SjisIndex(code), cell) << std::hex << code;
    }
}

// The cell lookups never point outside their tables, whatever the code.
TEST(CellLookupTest, OutOfRangeCodesLandOnTheStatedCells) {
    // Turns the returned pointer back into a cell number by its distance from the start of the
    // table.
    const auto gbCell = [](std::uint32_t code) {
        return static_cast<std::size_t>(GbGlyph(code) - FontGb().data()) / WideCellBytes;
    };
    const auto ksCell = [](std::uint32_t code) {
        return static_cast<std::size_t>(KsGlyph(code) - FontKs().data()) / WideCellBytes;
    };
    // GB cells advance 94 per lead byte: A1 FE is cell 93 and A2 A1 is cell 94. Codes outside the
    // table, and a trail byte of A0, all land on cell 0.
    EXPECT_EQ(gbCell(0xA1A1), 0u);
    EXPECT_EQ(gbCell(0xA1FE), 93u);
    EXPECT_EQ(gbCell(0xA2A1), 94u);
    EXPECT_EQ(gbCell(0xF9FB), 8362u);
    EXPECT_EQ(gbCell(0xF9FC), 0u);
    EXPECT_EQ(gbCell(0xFFFFFFFF), 0u);
    EXPECT_EQ(gbCell(0x0000), 0u);
    EXPECT_EQ(gbCell(0xB0A0), 0u);
    // KS cells advance 256 per lead byte: B1 A1 is cell 256. Codes below the table land on cell 0
    // and codes above it on the last cell, 6237.
    EXPECT_EQ(ksCell(0xB0A1), 0u);
    EXPECT_EQ(ksCell(0xB1A1), 256u);
    EXPECT_EQ(ksCell(0xC8FE), 6237u);
    EXPECT_EQ(ksCell(0x0000), 0u);
    EXPECT_EQ(ksCell(0xC8FF), 6237u);
    EXPECT_EQ(ksCell(0xFFFFFFFF), 6237u);
}

} // namespace
} // namespace pondrel
