/*
 * Tests the Renderer's text drawing on a back buffer filled grey: DrawGlyph's dots and box at each
 * size mode, the cursor's advance and wrap at the screen's right edge, and DrawString's placement,
 * where 0xFFFF keeps a coordinate. It also tests DrawString's walk over one- and two-byte
 * characters of a code page, and text records fed through ProcPacket, including their colours on a
 * monochrome screen. Expected pictures are built from the glyph's own bits with DotSet, so the
 * checks follow the glyph data rather than fixed images. CodePage is a global that some tests set,
 * and TextTest puts it back to 932 after each test.
 */
#include "cg/cg.h"
#include "render/renderer.h"
#include "render_test_support.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace pondrel {
namespace {

using testing::Bytes;
using testing::CountPainted;
using testing::MakeItem;
using testing::Payload;
using testing::RecordingHost;

constexpr WindowColor Fg = 0x00FF00;
constexpr WindowColor Bg = 0x0000E5;
// Grey is neither Fg nor Bg, so any pixel the drawing should leave alone still shows Grey.
constexpr WindowColor Grey = 0x555555;
constexpr WindowColor None = InstrColorNone;

// A single-byte glyph whose rows mark its corners and edges: row 0 the leftmost dot, row 1 the
// rightmost, row 15 all dots, others a diagonal.
GlyphRec SingleGlyph() {
    GlyphRec g{};
    g.IsDouble = 0;
    // Rows other than 0, 1 and 15 hold one dot that moves right a column per row and starts again
    // every 8 rows.
    for (int r = 0; r < 16; ++r) {
        g.Rows[r] = static_cast<std::uint8_t>(0x80u >> (r % 8));
    }
    g.Rows[0] = 0x80;
    g.Rows[1] = 0x01;
    g.Rows[15] = 0xFF;
    // A single-byte glyph uses only Rows[0] to Rows[15]; a set byte 16 would show up as stray dots
    // if it were read.
    g.Rows[16] = 0xFF; // the unused half must not be read
    return g;
}

// A double-byte glyph; each row is a little-endian 16-bit word, bit 15 the leftmost dot.
GlyphRec DoubleGlyph() {
    GlyphRec g{};
    g.IsDouble = 1;
    auto row = [&](int r, std::uint16_t bits) {
        g.Rows[2 * r] = static_cast<std::uint8_t>(bits & 0xFF);
        g.Rows[2 * r + 1] = static_cast<std::uint8_t>(bits >> 8);
    };
    for (int r = 0; r < 16; ++r) {
        row(r, static_cast<std::uint16_t>(0x8000u >> r));
    }
    // Row 2's 0x00FF sets columns 8 to 15, the right half only.
    row(0, 0x8000);
    row(1, 0x0001);
    row(2, 0x00FF);
    row(15, 0xFFFF);
    return g;
}

// Column 0 is the leftmost dot: bit 7 of a single-byte row, bit 15 of the little-endian word of a
// double-byte row.
bool DotSet(const GlyphRec& g, int column, int row) {
    if (g.IsDouble == 1) {
        const unsigned bits = g.Rows[2 * row] | (g.Rows[2 * row + 1] << 8);
        return (bits & (0x8000u >> column)) != 0;
    }
    return (g.Rows[row] & (0x80u >> column)) != 0;
}

// Checks every pixel around a glyph drawn with its top-left pixel at (x, y): the dots in fg, the
// rest of the box (one column and one row more than the glyph) in bg, or in `under` when bg is
// transparent, and the pixels around the box in `under`.
void ExpectGlyph(const Surface& s, const GlyphRec& g, int x, int y, int sx, int sy, WindowColor fg,
                 WindowColor bg, WindowColor under) {
    const int w = (g.IsDouble == 1 ? 16 : 8) * sx;
    const int h = 16 * sy;
    // The box spans x to x + w and y to y + h inclusive, one more than the glyph each way, and the
    // loops check two further pixels on every side, skipping those off the raster. For a single
    // glyph at (10, 20) at normal size, the dots fill columns 10 to 17 and rows 20 to 35, and
    // column 18 and row 36 are box only.
    for (int py = y - 2; py < y + h + 3; ++py) {
        for (int px = x - 2; px < x + w + 3; ++px) {
            if (!s.Contains(px, py)) {
                continue;
            }
            const int dx = px - x;
            const int dy = py - y;
            WindowColor expected = under;
            if (dx >= 0 && dy >= 0 && dx <= w && dy <= h) {
                expected = bg == None ? under : bg;
                // dx / sx and dy / sy map a pixel of a scaled glyph back to its dot, so at sx 2
                // both pixels 0 and 1 show column 0.
                if (dx < w && dy < h && DotSet(g, dx / sx, dy / sy)) {
                    expected = fg;
                }
            }
            ASSERT_EQ(s.Pixel(px, py), expected) << "pixel " << px << "," << py;
        }
    }
}

class TextTest : public ::testing::Test {
protected:
    TextTest() { FillGrey(); }
    // CodePage is global; tests that change it rely on this to leave 932 for the next test.
    ~TextTest() override { CodePage = 932; }
    void FillGrey() {
        renderer.ScreenBmp.SetBrushColor(Grey);
        renderer.ScreenBmp.FillRect(0, 0, 480, 240);
    }
    RecordingHost host;
    Renderer renderer{RenderSwitches{}, host};
};

struct GlyphCase {
    const char* name;
    bool isDouble;
    std::uint32_t sizeMode;
    int sx, sy;
};

// Modes 2, 3 and 4 double the height, the width and both; every other value, 1, 5 and 0x10002
// among them, draws at normal size, so the whole 32-bit value counts, not just its low word.
const GlyphCase GlyphCases[] = {
    {"SingleNormal", false, 0, 1, 1},           {"SingleModeOneIsNormal", false, 1, 1, 1},
    {"SingleModeFiveIsNormal", false, 5, 1, 1}, {"SingleHighWordTwoIsNormal", false, 0x10002, 1, 1},
    {"SingleDoubleHeight", false, 2, 1, 2},     {"SingleDoubleWidth", false, 3, 2, 1},
    {"SingleDoubleBoth", false, 4, 2, 2},       {"DoubleNormal", true, 0, 1, 1},
    {"DoubleDoubleHeight", true, 2, 1, 2},      {"DoubleDoubleWidth", true, 3, 2, 1},
    {"DoubleDoubleBoth", true, 4, 2, 2},
};

class DrawGlyphTest : public TextTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(DrawGlyphTest, OpaqueGlyphPaintsItsBoxAndDotsAndMovesTheCursor) {
    const GlyphCase& c = GetParam();
    const GlyphRec g = c.isDouble ? DoubleGlyph() : SingleGlyph();
    renderer.CurX = 10;
    renderer.CurY = 20;
    renderer.DrawGlyph(g, Fg, Bg, c.sizeMode);
    ExpectGlyph(renderer.ScreenBmp, g, 10, 20, c.sx, c.sy, Fg, Bg, Grey);
    // The cursor moves by the glyph's width alone, not by the box's extra column, so the next
    // glyph's box covers that column.
    EXPECT_EQ(renderer.CurX, 10 + (c.isDouble ? 16 : 8) * c.sx);
    EXPECT_EQ(renderer.CurY, 20);
}

TEST_P(DrawGlyphTest, TransparentGlyphPaintsItsDotsAlone) {
    const GlyphCase& c = GetParam();
    const GlyphRec g = c.isDouble ? DoubleGlyph() : SingleGlyph();
    renderer.CurX = 100;
    renderer.CurY = 200;
    // With None as background only the dots change, and ExpectGlyph wants Grey everywhere else in
    // the box.
    renderer.DrawGlyph(g, Fg, None, c.sizeMode);
    ExpectGlyph(renderer.ScreenBmp, g, 100, 200, c.sx, c.sy, Fg, None, Grey);
}

INSTANTIATE_TEST_SUITE_P(Rows, DrawGlyphTest, ::testing::ValuesIn(GlyphCases), testing::CaseName{});

// The same layout, spelled out pixel by pixel for a few dots and box corners.
TEST_F(TextTest, GlyphCornersLandWhereTheyShould) {
    renderer.CurX = 10;
    renderer.CurY = 20;
    renderer.DrawGlyph(SingleGlyph(), Fg, Bg, 0);
    const Surface& s = renderer.ScreenBmp;
    // (18, 21) is the box's extra column, (18, 36) its extra corner, and (19, 20) and (10, 37) the
    // first pixels past the box.
    EXPECT_EQ(s.Pixel(10, 20), Fg); // row 0: leftmost dot
    EXPECT_EQ(s.Pixel(11, 20), Bg);
    EXPECT_EQ(s.Pixel(17, 21), Fg); // row 1: rightmost dot
    EXPECT_EQ(s.Pixel(18, 21), Bg); // the box's extra column
    EXPECT_EQ(s.Pixel(18, 36), Bg); // the box's extra row and column
    EXPECT_EQ(s.Pixel(19, 20), Grey);
    EXPECT_EQ(s.Pixel(10, 37), Grey);

    renderer.CurX = 100;
    renderer.CurY = 100;
    // Mode 4 scales the 16 x 16 glyph to 32 x 32 at (100, 100): row 1's column 15 covers x 130 to
    // 131 and y 102 to 103, row 2's column 7 starts at x 114 and column 8 at 116, and the cursor
    // ends at 100 + 32 = 132.
    renderer.DrawGlyph(DoubleGlyph(), Fg, Bg, 4);
    EXPECT_EQ(s.Pixel(100, 100), Fg); // 2 x 2 block of the top-left dot
    EXPECT_EQ(s.Pixel(101, 101), Fg);
    EXPECT_EQ(s.Pixel(102, 100), Bg);
    EXPECT_EQ(s.Pixel(130, 102), Fg); // row 1's rightmost dot at column 15
    EXPECT_EQ(s.Pixel(131, 103), Fg);
    EXPECT_EQ(s.Pixel(114, 104), Bg); // row 2 = 0x00FF: columns 8 to 15 only
    EXPECT_EQ(s.Pixel(116, 104), Fg);
    EXPECT_EQ(s.Pixel(132, 132), Bg);
    EXPECT_EQ(s.Pixel(133, 100), Grey);
    EXPECT_EQ(s.Pixel(100, 133), Grey);
    EXPECT_EQ(renderer.CurX, 132);
}

struct WrapCase {
    const char* name;
    int screenWidth, screenHeight;
    int x, y;
    std::uint32_t sizeMode;
    bool isDouble;
    int endX, endY;
};

// A glyph wraps when its right edge would pass ScreenWidth: at 312 it ends at 320 and stays, while
// at 320 the cursor goes to x 0 and down by the glyph's height, 15 + 16 = 31. The new y is capped
// at ScreenHeight, so 232 + 16 = 248 becomes 240, and on a 0 x 0 screen the cursor stays at (0,
// 0).
const WrapCase WrapCases[] = {
    {"EndingOnTheEdgeDoesNotWrap", 320, 240, 312, 15, 0, false, 320, 15},
    {"CrossingTheEdgeWraps", 320, 240, 320, 15, 0, false, 0, 31},
    {"WrapBelowTheScreenIsClamped", 320, 240, 316, 232, 0, false, 0, 240},
    {"DoubleHeightWrapsByThirtyTwo", 320, 240, 316, 15, 2, false, 0, 47},
    {"DoubleBothDoubleByte", 320, 240, 300, 15, 4, true, 0, 47},
    {"WideScreen", 480, 272, 464, 15, 0, true, 480, 15},
    {"EmptyScreenAlwaysWraps", 0, 0, 0, 0, 0, false, 0, 0},
    {"FarCursor", 320, 240, 65534, 65534, 3, true, 0, 240},
    {"LargestScreen", 65535, 65535, 65534, 65534, 4, true, 0, 65535},
};

class TextWrapTest : public TextTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(TextWrapTest, CursorAfterOneGlyph) {
    const WrapCase& c = GetParam();
    renderer.ScreenWidth = c.screenWidth;
    renderer.ScreenHeight = c.screenHeight;
    renderer.CurX = c.x;
    renderer.CurY = c.y;
    renderer.DrawGlyph(c.isDouble ? DoubleGlyph() : SingleGlyph(), Fg, Bg, c.sizeMode);
    EXPECT_EQ(renderer.CurX, c.endX);
    EXPECT_EQ(renderer.CurY, c.endY);
}

INSTANTIATE_TEST_SUITE_P(Rows, TextWrapTest, ::testing::ValuesIn(WrapCases), testing::CaseName{});

TEST_F(TextTest, TheGlyphThatCrossesTheEdgeIsDrawnInFull) {
    renderer.CurX = 320;
    renderer.CurY = 15;
    // The wrap comes after drawing: the glyph at x 320 is painted whole before the cursor moves.
    renderer.DrawGlyph(SingleGlyph(), Fg, Bg, 0);
    ExpectGlyph(renderer.ScreenBmp, SingleGlyph(), 320, 15, 1, 1, Fg, Bg, Grey);
}

// ---- whole texts

Bytes Text(std::initializer_list<int> bytes) {
    Bytes b;
    for (int v : bytes) {
        b.push_back(static_cast<std::uint8_t>(v));
    }
    return b;
}

TEST_F(TextTest, TwoCharactersSideBySideWithOverlappingBoxes) {
    Payload p;
    p.Text(10, 20, 0x0C, 0x30, 0, Text({'A', 'B'})); // green on red, 2-bit colours
    PacketItem item = MakeItem(p.bytes);
    renderer.ProcPacket(item);

    GlyphRec a{}, b{};
    GetGlyph(Text({'A', 'B'}).data(), a);
    // B is looked up with a zero after it, as it ends the text.
    GetGlyph(Text({'B', 0}).data(), b);
    // A lies on columns 10 to 17 and B on 18 to 25; B's box covers A's extra column 18, and B's
    // own extra column 26 and the extra row 36 are background.
    for (int y = 18; y < 39; ++y) {
        for (int x = 8; x < 29; ++x) {
            WindowColor expected = Grey;
            if (y >= 20 && y < 36 && x >= 10 && x < 18) {
                expected = DotSet(a, x - 10, y - 20) ? Fg : Bg;
            } else if (y >= 20 && y < 36 && x >= 18 && x < 26) {
                expected = DotSet(b, x - 18, y - 20) ? Fg : Bg;
            } else if (y >= 20 && y <= 36 && x >= 10 && x <= 26) {
                expected = Bg;
            }
            ASSERT_EQ(renderer.ScreenBmp.Pixel(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_EQ(renderer.CurX, 26);
    EXPECT_EQ(renderer.CurY, 20);
}

struct PlaceCase {
    const char* name;
    std::uint16_t x, y;
    Bytes text;
    int endX, endY;
};

// The cursor starts at (40, 60). 0xFFFF keeps that coordinate while 0xFFFE is a position like any
// other, and the coordinates are set even when the text is empty; KeepBoth moves only by its two
// glyphs, 40 + 2 x 8 = 56.
const PlaceCase PlaceCases[] = {
    {"KeepX", 0xFFFF, 100, {'A'}, 48, 100},
    {"KeepY", 5, 0xFFFF, {'A'}, 13, 60},
    {"KeepBoth", 0xFFFF, 0xFFFF, {'A', 'B'}, 56, 60},
    {"NearlyKeepIsAPosition", 0xFFFE, 0xFFFE, {}, 65534, 65534},
    {"EmptyTextMovesTheCursor", 7, 8, {}, 7, 8},
    {"EmptyTextKeepingBoth", 0xFFFF, 0xFFFF, {0, 'A'}, 40, 60},
};

class TextPlaceTest : public TextTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(TextPlaceTest, PlacesTheCursorBeforeDrawing) {
    const PlaceCase& c = GetParam();
    renderer.CurX = 40;
    renderer.CurY = 60;
    renderer.DrawString(c.x, c.y, c.text, Fg, None, 0);
    EXPECT_EQ(renderer.CurX, c.endX);
    EXPECT_EQ(renderer.CurY, c.endY);
}

INSTANTIATE_TEST_SUITE_P(Rows, TextPlaceTest, ::testing::ValuesIn(PlaceCases), testing::CaseName{});

TEST_F(TextTest, EmptyTextPaintsNothing) {
    // An opaque box and mode 4 are asked for, yet a text that starts with a zero and an empty span
    // both leave every pixel Grey.
    renderer.DrawString(7, 8, Text({0, 'A', 'B'}), Fg, Bg, 4);
    renderer.DrawString(9, 9, {}, Fg, Bg, 4);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 480; ++x) {
            ASSERT_EQ(renderer.ScreenBmp.Pixel(x, y), Grey);
        }
    }
}

// The walk over a text: one or two bytes a character, the end at the first zero or at the end
// of the field, and no pair made with a byte behind the field.
struct WalkCase {
    const char* name;
    std::uint16_t codePage;
    Bytes buffer;      // the field and what follows it
    std::size_t field; // bytes of the field
    std::uint32_t sizeMode;
    int advance; // of the cursor, from x 0
};

// ScreenWidth is 1000 so nothing wraps, and at mode 0 a single byte advances 8 and a pair 16. A
// lead byte whose second byte is a zero or lies behind the field is drawn alone, 8 wide: 'A', 'B',
// 'C', 0x82 give 4 x 8 = 32, and 'A', 'B' plus the pair 0x82, 0xA0 give 8 + 8 + 16 = 32 too.
const WalkCase WalkCases[] = {
    {"SingleBytes", 932, {'A', 'B', 0}, 3, 0, 16},
    {"PairThenSingle", 932, {0x82, 0xA0, 0x41, 0}, 4, 0, 24},
    {"PairThenSingleDoubleWidth", 932, {0x82, 0xA0, 0x41, 0}, 4, 3, 48},
    {"ZeroEndsTheText", 932, {'A', 0, 'B', 'C'}, 4, 0, 8},
    {"LeadByteBeforeZeroStandsAlone", 932, {0x81, 0, 'B', 'C'}, 4, 0, 8},
    {"NoZeroEndsAtTheFieldEnd", 932, {'A', 'B', 'C', 'D', 'E', 'F'}, 4, 0, 32},
    {"LeadByteAtTheFieldEndStandsAlone", 932, {'A', 'B', 'C', 0x82, 0xA0, 0}, 4, 0, 32},
    {"GbLeadByteAtTheFieldEndStandsAlone", 936, {'A', 'B', 'C', 0xB0, 0xA1, 0}, 4, 0, 32},
    {"HangulLeadByteAtTheFieldEndStandsAlone", 949, {'A', 'B', 'C', 0xB0, 0xA1, 0}, 4, 0, 32},
    {"PairAtTheFieldEndIsWhole", 932, {'A', 'B', 0x82, 0xA0, 'C'}, 4, 0, 32},
};

class TextWalkTest : public TextTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(TextWalkTest, StepsOverTheCharactersOfTheField) {
    const WalkCase& c = GetParam();
    CodePage = c.codePage;
    renderer.ScreenWidth = 1000;
    // first(c.field) cuts the span to the field, so the bytes after it exist in the buffer but
    // must not be taken into a pair.
    renderer.DrawString(0, 0, std::span(c.buffer).first(c.field), Fg, None, c.sizeMode);
    EXPECT_EQ(renderer.CurX, c.advance);
}

INSTANTIATE_TEST_SUITE_P(Rows, TextWalkTest, ::testing::ValuesIn(WalkCases), testing::CaseName{});

TEST_F(TextTest, TextWithoutZeroInAFullFieldIsFollowedByTheNextRecord) {
    Payload p;
    // The four-byte field holds no zero, so the text ends with its field, and the Pixel record
    // right after it is still read and painted at (0, 0).
    p.Text(0, 50, 0x0C, 0x30, 0, Text({'A', 'B', 'C', 'D'})).Pixel(0, 0, 0x0C);
    PacketItem item = MakeItem(p.bytes);
    renderer.ProcPacket(item);
    EXPECT_EQ(renderer.CurX, 32);
    EXPECT_EQ(renderer.ScreenBmp.Pixel(0, 0), Fg);
    // (32, 66) is the last box's extra column and row, 0 + 4 x 8 and 50 + 16.
    EXPECT_EQ(renderer.ScreenBmp.Pixel(32, 66), Bg);
    EXPECT_EQ(renderer.ScreenBmp.Pixel(33, 66), Grey);
}

// A text whose field ends exactly at the end of the payload is drawn; one whose field would
// reach two bytes beyond it is not drawn at all.
TEST_F(TextTest, TextFieldAtThePayloadEnd) {
    const Bytes record =
        Payload().Text(0, 0, 0x0C, 0x30, 0, Text({'A', 'B', 'C', 'D', 'E', 'F'})).bytes;
    ASSERT_EQ(record.size(), 28u);
    PacketItem whole = MakeItem(record);
    renderer.ProcPacket(whole);
    EXPECT_EQ(renderer.CurX, 48);

    renderer.CurX = 5;
    // The 28-byte record is offered as a 26-byte payload; the text is then skipped whole and the
    // cursor keeps its 5.
    PacketItem cut = MakeItem(record, 26);
    renderer.ProcPacket(cut);
    EXPECT_EQ(renderer.CurX, 5);
}

// Background colours on a monochrome screen: black shows blue unless "bw" or "wb" is given.
struct BackgroundCase {
    const char* name;
    bool isMono;
    RenderSwitches switches;
    std::uint32_t fg, bg;
    WindowColor shownFg, shownBg;
};

RenderSwitches Only(bool bw, bool wb) {
    RenderSwitches s;
    s.BlackOnWhite = bw;
    s.WhiteOnBlack = wb;
    return s;
}

// Grey as shownBg marks a transparent box, which keeps the grey fill. On a monochrome screen
// without switches a black background shows as 0xFF0000, while bw turns a zero background white
// and wb keeps it black.
const BackgroundCase BackgroundCases[] = {
    {"MonoBlackIsBlue", true, {}, 0, 0, 0x000000, 0xFF0000},
    {"MonoConvertedBlackIsBlue", true, {}, 0x40, 0x40, 0x000000, 0xFF0000},
    {"MonoWhiteStays", true, {}, 0, 0x3F, 0x000000, 0xFFFFE5},
    {"ColourBlackStays", false, {}, 0x3F, 0, 0xFFFFE5, 0x000000},
    {"BwZeroIsWhite", true, Only(true, false), 1, 0, 0x000000, 0xFFFFFF},
    {"WbZeroIsBlack", true, Only(false, true), 1, 0, 0xFFFFFF, 0x000000},
    {"NoneIsTransparent", true, {}, 0, InstrColorNone, 0x000000, Grey},
    {"NoneForegroundPaintsBlack", false, {}, InstrColorNone, 0x3F, 0x000000, 0xFFFFE5},
};

class TextBackgroundTest : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(TextBackgroundTest, BoxAndDots) {
    const BackgroundCase& c = GetParam();
    RecordingHost host;
    // The switches differ per case, so each test builds its own Renderer and grey fill instead of
    // deriving from TextTest.
    Renderer renderer(c.switches, host);
    renderer.IsMono = c.isMono;
    renderer.ScreenBmp.SetBrushColor(Grey);
    renderer.ScreenBmp.FillRect(0, 0, 480, 240);
    Payload p;
    p.Text(30, 40, c.fg, c.bg, 0, Text({0x82, 0xA0, 0}));
    PacketItem item = MakeItem(p.bytes);
    renderer.ProcPacket(item);

    GlyphRec g{};
    // The expected glyph comes from GetGlyph on the same two bytes.
    GetGlyph(Text({0x82, 0xA0}).data(), g);
    ExpectGlyph(renderer.ScreenBmp, g, 30, 40, 1, 1, c.shownFg,
                c.shownBg == Grey ? None : c.shownBg, Grey);
}

INSTANTIATE_TEST_SUITE_P(Rows, TextBackgroundTest, ::testing::ValuesIn(BackgroundCases),
                         testing::CaseName{});

TEST_F(TextTest, TextBelowTheBackBufferPaintsNothingButMovesTheCursor) {
    renderer.ScreenWidth = 320;
    renderer.ScreenHeight = 240;
    renderer.DrawString(0, 240, Text({'A', 'B'}), Fg, Bg, 4);
    // The first text, at y 240, lies below the 240-row buffer and paints nothing, yet moves the
    // cursor to (32, 240). The second keeps y 240, and 470 + 8 passes 320, so the cursor wraps to
    // x 0 while 240 + 16 is capped at 240.
    renderer.DrawString(470, 0xFFFF, Text({'A'}), Fg, Bg, 0);
    EXPECT_EQ(renderer.CurX, 0);
    EXPECT_EQ(renderer.CurY, 240);
    // Row 239 stays grey, so nothing drawn at row 240 reaches above it.
    for (int x = 0; x < 480; ++x) {
        ASSERT_EQ(renderer.ScreenBmp.Pixel(x, 239), Grey);
    }
}

} // namespace
} // namespace pondrel
