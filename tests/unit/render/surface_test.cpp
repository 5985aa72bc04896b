/*
 * Tests Surface, the raster that FillRect, FrameRect, MoveTo/LineTo, SetPixel and PaintGlyph paint
 * into, mostly by turning a small raster into rows of characters with Picture: '#' for Red, 'o'
 * for the glyph box colour, '.' otherwise. Rectangles take right and bottom as exclusive, lines
 * leave their end point out, and all painting is clipped to the raster, even from coordinates near
 * the limits of int. Two larger checks compare the clipped line walk and the whole-row fill with
 * the plain paths.
 */
#include "render/surface.h"
#include "render_test_support.h"
#include "tests/support/case_name.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace pondrel {
namespace {

using testing::Picture;
using Rows = std::vector<std::string>;

constexpr WindowColor Red = 0x0000FF;
const std::map<WindowColor, char> Legend = {{Red, '#'}};

struct RectCase {
    const char* name;
    int left, top, right, bottom;
    Rows fill;  // what FillRect paints on an 8 x 5 raster
    Rows frame; // what FrameRect paints
};

// Right and bottom are exclusive: Inside fills columns 1 to 4 of rows 1 to 3 and frames the border
// of that same box. A box with left equal to right, or with right left of left, paints nothing,
// and the frame of a box larger than the raster has all four sides outside it.
const RectCase RectCases[] = {
    {"Inside",
     1,
     1,
     5,
     4,
     {"........", ".####...", ".####...", ".####...", "........"},
     {"........", ".####...", ".#..#...", ".####...", "........"}},
    {"OnePixel",
     2,
     2,
     3,
     3,
     {"........", "........", "..#.....", "........", "........"},
     {"........", "........", "..#.....", "........", "........"}},
    {"OneColumn",
     3,
     0,
     4,
     5,
     {"...#....", "...#....", "...#....", "...#....", "...#...."},
     {"...#....", "...#....", "...#....", "...#....", "...#...."}},
    {"ClippedAtTopLeft",
     -3,
     -2,
     2,
     2,
     {"##......", "##......", "........", "........", "........"},
     {".#......", "##......", "........", "........", "........"}},
    {"ClippedAtBottomRight",
     6,
     3,
     65536,
     65536,
     {"........", "........", "........", "......##", "......##"},
     {"........", "........", "........", "......##", "......#."}},
    {"CoversMoreThanAll",
     -70000,
     -70000,
     70000,
     70000,
     {"########", "########", "########", "########", "########"},
     {"........", "........", "........", "........", "........"}},
    {"Empty",
     4,
     1,
     4,
     3,
     {"........", "........", "........", "........", "........"},
     {"........", "........", "........", "........", "........"}},
    {"Inverted",
     5,
     3,
     2,
     1,
     {"........", "........", "........", "........", "........"},
     {"........", "........", "........", "........", "........"}},
    {"WhollyOutside",
     8,
     0,
     12,
     5,
     {"........", "........", "........", "........", "........"},
     {"........", "........", "........", "........", "........"}},
};

class SurfaceRectTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(SurfaceRectTest, FillAndFramePaintExactlyTheirPixels) {
    const RectCase& c = GetParam();
    // Fill and frame each get a fresh raster, so each case checks them apart.
    Surface fill(8, 5);
    fill.SetBrushColor(Red);
    fill.FillRect(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(Picture(fill, 8, 5, Legend), c.fill);

    Surface frame(8, 5);
    frame.SetBrushColor(Red);
    frame.FrameRect(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(Picture(frame, 8, 5, Legend), c.frame);
}

INSTANTIATE_TEST_SUITE_P(Rows, SurfaceRectTest, ::testing::ValuesIn(RectCases),
                         testing::CaseName{});

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    Rows painted; // on an 8 x 5 raster
};

// LineTo paints from the first point up to, but not including, the second, one pixel per step of
// the longer axis, with the other axis rounded to the nearest pixel: in ShallowSlope (0,0)-(8,2),
// x 2, where y is exactly 0.5, goes to row 1. Lines from 65535 are clipped, yet their pixels
// inside are those the whole line gives, and (0, 0) stays out as the end point.
const LineCase LineCases[] = {
    {"HorizontalLeavesEndPointOut",
     0,
     0,
     3,
     0,
     {"###.....", "........", "........", "........", "........"}},
    {"HorizontalLeftwards",
     5,
     1,
     1,
     1,
     {"........", "..####..", "........", "........", "........"}},
    {"VerticalUpwards", 2, 4, 2, 0, {"........", "..#.....", "..#.....", "..#.....", "..#....."}},
    {"Diagonal", 0, 0, 4, 4, {"#.......", ".#......", "..#.....", "...#....", "........"}},
    {"AntiDiagonal", 7, 0, 3, 4, {".......#", "......#.", ".....#..", "....#...", "........"}},
    {"PointToItself", 5, 5, 5, 5, {"........", "........", "........", "........", "........"}},
    {"ShallowSlope", 0, 0, 8, 2, {"##......", "..####..", "......##", "........", "........"}},
    {"SteepSlope", 1, 0, 3, 5, {".#......", ".#......", "..#.....", "..#.....", "...#...."}},
    {"FromFarOutsideAcross",
     65535,
     2,
     0,
     2,
     {"........", "........", ".#######", "........", "........"}},
    {"DiagonalFromFarAway",
     65535,
     65535,
     0,
     0,
     {"........", ".#......", "..#.....", "...#....", "....#..."}},
    {"WhollyOutside", 9, 0, 20, 4, {"........", "........", "........", "........", "........"}},
};

class SurfaceLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SurfaceLineTest, PaintsFromTheFirstPointAndLeavesTheEndOut) {
    const LineCase& c = GetParam();
    Surface s(8, 5);
    s.SetPenColor(Red);
    s.MoveTo(c.x1, c.y1);
    s.LineTo(c.x2, c.y2);
    EXPECT_EQ(Picture(s, 8, 5, Legend), c.painted);
}

INSTANTIATE_TEST_SUITE_P(Rows, SurfaceLineTest, ::testing::ValuesIn(LineCases),
                         testing::CaseName{});

// The walk of a clipped line skips straight to the raster; it must take the very pixels that
// the whole line takes. A big raster draws each line unclipped, shifted, and its window at the
// shift must equal what the small raster drew.
TEST(SurfaceTest, ClippedLinesTakeThePixelsOfTheWholeLine) {
    // Coordinates run from -200 to 248; shifted by 200 they run from 0 to 448, so the 449 x 449
    // raster holds every line unclipped, while the 48 x 24 one clips most of them.
    constexpr int W = 48, H = 24, Shift = 200;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coord(-Shift, Shift + 48);
    Surface big(2 * Shift + W + 1, 2 * Shift + W + 1); // holds every line whole
    for (int n = 0; n < 300; ++n) {
        const int x1 = coord(random), y1 = coord(random), x2 = coord(random), y2 = coord(random);
        Surface small(W, H);
        small.SetPenColor(Red);
        small.MoveTo(x1, y1);
        small.LineTo(x2, y2);

        // The big raster is cleared to 0 before each line, so its count of Red pixels belongs to
        // that line alone.
        big.SetBrushColor(0);
        big.FillRect(0, 0, big.Width(), big.Height());
        big.SetPenColor(Red);
        big.MoveTo(x1 + Shift, y1 + Shift);
        big.LineTo(x2 + Shift, y2 + Shift);

        int pixels = 0;
        for (int y = 0; y < big.Height(); ++y) {
            for (int x = 0; x < big.Width(); ++x) {
                pixels += big.Pixel(x, y) == Red ? 1 : 0;
            }
        }
        // The end point is left out, so a line from (0, 0) to (5, 2) paints max(5, 2) = 5 pixels.
        ASSERT_EQ(pixels, std::max(std::abs(x2 - x1), std::abs(y2 - y1)))
            << "one pixel per step of the major axis";
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(small.Pixel(x, y), big.Pixel(x + Shift, y + Shift))
                    << "line (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") at (" << x
                    << "," << y << ")";
            }
        }
    }
}

// Fills of whole rows take another road than fills of parts of rows; both must stop at the
// rectangle's edges.
TEST(SurfaceTest, FullWidthFillsOfManyRowsStopAtTheirRows) {
    // The rectangle from -5 to 500 spans all 480 columns, so rows 7 to 200 take the whole-row
    // path. The fill before it repaints the raster with 0x0000FF on each pass, and the colours 0
    // and 0xFFFFFF are tried beside an ordinary one.
    Surface s(480, 240);
    for (const WindowColor colour : {0x123456u, 0xFFFFFFu, 0u}) {
        s.SetBrushColor(0x0000FF);
        s.FillRect(0, 0, 480, 240);
        s.SetBrushColor(colour);
        s.FillRect(-5, 7, 500, 201);
        for (int y = 0; y < 240; ++y) {
            const WindowColor expected = y >= 7 && y < 201 ? colour : 0x0000FF;
            for (int x = 0; x < 480; ++x) {
                ASSERT_EQ(s.Pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(SurfaceTest, TheNoColourValuePaintsBlackAndOtherColoursPassUnchanged) {
    Surface s(4, 1);
    s.SetBrushColor(0xFFFFFF);
    s.FillRect(0, 0, 4, 1);
    // 0xFFFFFFFD given to SetPixel, to the pen of LineTo and to the brush of FrameRect reads back
    // as 0 at pixels 0, 1 and 2; the line (1, 0)-(2, 0) paints only pixel 1, while pixel 3 keeps
    // 0x123456 as given.
    s.SetPixel(0, 0, 0xFFFFFFFD);
    s.SetPenColor(0xFFFFFFFD);
    s.MoveTo(1, 0);
    s.LineTo(2, 0);
    s.SetBrushColor(0xFFFFFFFD);
    s.FrameRect(2, 0, 3, 1);
    s.SetPixel(3, 0, 0x123456);
    EXPECT_EQ(std::vector<WindowColor>(s.Row(0), s.Row(0) + 4),
              (std::vector<WindowColor>{0, 0, 0, 0x123456}));
}

TEST(SurfaceTest, PixelsOutsideAreIgnoredAndReadAsBlack) {
    Surface s(3, 2);
    // Writes outside the 3 x 2 raster, (65535, 65535) included, are dropped and reads there give
    // 0; Row gives nullptr for any row outside 0 to 1.
    for (const auto& [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}, {65535, 65535}}) {
        s.SetPixel(x, y, Red);
        EXPECT_EQ(s.Pixel(x, y), 0u);
    }
    EXPECT_EQ(testing::CountPainted(s), 0);
    s.SetPixel(2, 1, Red);
    EXPECT_EQ(s.Pixel(2, 1), Red);
    EXPECT_EQ(s.Row(1)[2], Red);
    EXPECT_EQ(s.Row(2), nullptr);
    EXPECT_EQ(s.Row(-1), nullptr);
}

// A glyph's box, a dot two pixels wide and high, on a 6 x 4 raster: cut at the raster's sides,
// and far outside, where the box's far edges would overflow an int.
struct GlyphPlaceCase {
    const char* name;
    int left, top;
    Rows painted;
};

// With both scales Double the 8-wide, 16-row glyph covers 16 x 32 pixels, plus one column and one
// row of box colour. At (-13, -29) the bottom-right dot, column 7 of row 15, lands on columns 1 to
// 2 and rows 1 to 2, and the extra column and row are both 3. Raster row 0 is the second line of
// glyph row 14, whose set bits lie beyond the width, so it shows only box colour. At -17 the box
// ends at column -1.
const GlyphPlaceCase GlyphPlaceCases[] = {
    // The last two dots of the last rows, the extra column and the extra row.
    {"CutAtTheLeftAndTop", -13, -29, {"oooo..", "o##o..", "o##o..", "oooo.."}},
    {"CutAtTheRightAndBottom", 4, 2, {"......", "......", "....##", "....##"}},
    {"FarLeftAndTop",
     std::numeric_limits<int>::min(),
     std::numeric_limits<int>::min(),
     {"......", "......", "......", "......"}},
    {"FarRightAndBottom",
     std::numeric_limits<int>::max(),
     std::numeric_limits<int>::max(),
     {"......", "......", "......", "......"}},
    {"JustOutsideTheRight", 6, 0, {"......", "......", "......", "......"}},
    {"JustOutsideTheLeft", -17, 0, {"......", "......", "......", "......"}},
};

class SurfaceGlyphTest : public ::testing::TestWithParam<GlyphPlaceCase> {};

TEST_P(SurfaceGlyphTest, PaintsOnlyWhatLiesInside) {
    const GlyphPlaceCase& c = GetParam();
    GlyphDots glyph{};
    glyph.width = 8;
    glyph.rows[0] = 0x8000;  // the top-left dot
    glyph.rows[14] = 0x00FF; // bits beyond the width are not read
    glyph.rows[15] = 0x0100; // the bottom-right dot
    Surface s(6, 4);
    // After the glyph come the horizontal and vertical scales, then the dot colour and the box
    // colour.
    s.PaintGlyph(c.left, c.top, glyph, DotScale::Double, DotScale::Double, Red, 0x00FF00);
    EXPECT_EQ(Picture(s, 6, 4, {{Red, '#'}, {0x00FF00, 'o'}}), c.painted);
}

INSTANTIATE_TEST_SUITE_P(Rows, SurfaceGlyphTest, ::testing::ValuesIn(GlyphPlaceCases),
                         testing::CaseName{});

} // namespace
} // namespace pondrel
