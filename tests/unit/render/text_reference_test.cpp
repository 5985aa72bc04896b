// The renderer's text drawing, which paints a glyph row by row, against the per-dot drawing that
// it replaced (per_dot_text.h): both draw the same texts into back buffers that start alike, and
// not one pixel nor the cursor may differ. The texts are random but the seeds fixed, so a
// failure comes back on every run; it names the seed and the record.

#include "cg/cg.h"
#include "per_dot_text.h"
#include "render/renderer.h"
#include "render_test_support.h"
#include "tests/support/case_name.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace pondrel {
namespace {

using testing::PerDotText;
using testing::RecordingHost;

constexpr int Width = Renderer::BackBufferWidth;
constexpr int Height = Renderer::BackBufferHeight;

// Every pixel a different colour, so that a pixel painted or left wrongly shows.
void PaintPattern(Surface& s) {
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            s.SetPixel(x, y, static_cast<WindowColor>((x * 7919 + y * 104729) & 0xFFFFFF));
        }
    }
}

// The first pixel at which the two differ within the rectangle, as text; empty when none.
std::string FirstDifference(const Surface& got, const Surface& want, int left = 0, int top = 0,
                            int right = Width, int bottom = Height) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Width);
    bottom = std::min(bottom, Height);
    for (int y = top; y < bottom; ++y) {
        if (left >= right ||
            std::memcmp(got.Row(y) + left, want.Row(y) + left,
                        static_cast<std::size_t>(right - left) * sizeof(WindowColor)) == 0) {
            continue;
        }
        for (int x = left; x < right; ++x) {
            if (got.Pixel(x, y) != want.Pixel(x, y)) {
                std::ostringstream text;
                text << "pixel " << x << "," << y << ": 0x" << std::hex << got.Pixel(x, y)
                     << " where the per-dot drawing has 0x" << want.Pixel(x, y);
                return text.str();
            }
        }
    }
    return {};
}

class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    int Between(int low, int high) { // both included
        return std::uniform_int_distribution<int>(low, high)(engine_);
    }
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    std::uint32_t Any() { return engine_(); }
    template <class T, std::size_t N>
    T Of(const T (&values)[N]) {
        return values[static_cast<std::size_t>(Between(0, static_cast<int>(N) - 1))];
    }

private:
    std::mt19937 engine_;
};

struct Place {
    int x;
    int y;
};

// ---- whole texts

struct SeedCase {
    const char* name;
    std::uint32_t seed;
    bool blackOnWhite;
    bool whiteOnBlack;
};

const SeedCase SeedCases[] = {
    {"Seed1", 1, false, false},
    {"Seed2", 2, false, false},
    {"Seed3BlackOnWhite", 3, true, false},
    {"Seed4WhiteOnBlack", 4, false, true},
};

// A coordinate of a text record: the "keep" value, places near each side of the back buffer and
// of the instrument's screen, anywhere inside, and far outside.
std::uint16_t Coordinate(Random& random, int size, int screenSize) {
    switch (random.Between(0, 6)) {
    case 0:
        return 0xFFFF;
    case 1:
        return static_cast<std::uint16_t>(random.Between(0, 40));
    case 2:
        return static_cast<std::uint16_t>(random.Between(size - 40, size + 8));
    case 3:
        return static_cast<std::uint16_t>(
            std::clamp(random.Between(screenSize - 40, screenSize + 8), 0, 0xFFFE));
    case 4:
        return static_cast<std::uint16_t>(random.Between(size, 0xFFFE));
    default:
        return static_cast<std::uint16_t>(random.Between(0, size - 1));
    }
}

// Text bytes of every kind: single bytes, pairs of each code page, lead bytes alone, zeros that
// end the text early, or none at all, so that the text ends with its field, now and then just
// after a lead byte.
std::vector<std::uint8_t> TextField(Random& random) {
    std::vector<std::uint8_t> field;
    const int length = random.Between(0, 24);
    while (static_cast<int>(field.size()) < length) {
        switch (random.Between(0, 9)) {
        case 0:
            field.push_back(static_cast<std::uint8_t>(random.Between(0x20, 0x7E)));
            break;
        case 1:
            field.push_back(static_cast<std::uint8_t>(random.Between(0x80, 0xFF)));
            break;
        case 2: // Shift-JIS
            field.push_back(static_cast<std::uint8_t>(
                random.Chance(70) ? random.Between(0x81, 0x9F) : random.Between(0xE0, 0xEF)));
            field.push_back(static_cast<std::uint8_t>(random.Between(0x40, 0xFC)));
            break;
        case 3: // GB2312, and beyond its last cell
            field.push_back(static_cast<std::uint8_t>(random.Between(0xA1, 0xFE)));
            field.push_back(static_cast<std::uint8_t>(random.Between(0xA1, 0xFE)));
            break;
        case 4: // Hangul
            field.push_back(static_cast<std::uint8_t>(random.Between(0xB0, 0xC8)));
            field.push_back(static_cast<std::uint8_t>(random.Between(0xA1, 0xFE)));
            break;
        case 5:
            if (random.Chance(25)) {
                field.push_back(0);
            }
            break;
        default:
            field.push_back(static_cast<std::uint8_t>(random.Between(1, 0xFF)));
            break;
        }
    }
    field.resize(static_cast<std::size_t>(length));
    return field;
}

class TextReferenceTest : public ::testing::TestWithParam<SeedCase> {
protected:
    ~TextReferenceTest() override { CodePage = 932; }
};

TEST_P(TextReferenceTest, RandomTextsPaintWhatThePerDotDrawingPaints) {
    const SeedCase& c = GetParam();
    RenderSwitches switches;
    switches.BlackOnWhite = c.blackOnWhite;
    switches.WhiteOnBlack = c.whiteOnBlack;
    RecordingHost host;
    Renderer renderer(switches, host);
    Surface referenceScreen(Width, Height);
    PerDotText reference(referenceScreen, switches.Monochrome());
    PaintPattern(renderer.ScreenBmp);
    PaintPattern(referenceScreen);

    Random random(c.seed);
    const std::uint16_t codePages[] = {932, 936, 949, 0, 1252};
    const std::uint32_t sizeModes[] = {0, 1, 2, 3, 4, 5, 0x10002, 0xFFFFFFFF};
    const Place screenSizes[] = {{320, 240}, {480, 272}, {480, 240},
                                 {0, 0},     {100, 50},  {65535, 65535}};
    const WindowColor colours[] = {0x000000, 0xFFFFFF,       0xFF0000,   0x0000E5,  0x00FF00,
                                   0x838383, InstrColorNone, 0xFFFFFFFF, 0x01010101};
    int opaque = 0;
    int transparent = 0;
    for (int record = 0; record < 2000; ++record) {
        if (random.Chance(10)) {
            const Place size = random.Of(screenSizes);
            renderer.ScreenWidth = reference.ScreenWidth = size.x;
            renderer.ScreenHeight = reference.ScreenHeight = size.y;
        }
        if (random.Chance(10)) {
            renderer.IsMono = reference.IsMono = !reference.IsMono;
        }
        if (random.Chance(10)) {
            CodePage = random.Of(codePages);
        }
        if (random.Chance(10)) {
            // A cursor that only a test can set: glyphs cut by the left and the top side.
            renderer.CurX = reference.CurX = random.Between(-40, 0);
            renderer.CurY = reference.CurY = random.Between(-40, 20);
        }
        const std::uint16_t x = Coordinate(random, Width, reference.ScreenWidth);
        const std::uint16_t y = Coordinate(random, Height, reference.ScreenHeight);
        const WindowColor fg = random.Chance(20) ? random.Any() & 0xFFFFFF : random.Of(colours);
        const WindowColor bg = random.Chance(40)   ? InstrColorNone
                               : random.Chance(30) ? random.Any() & 0xFFFFFF
                                                   : random.Of(colours);
        const std::uint32_t sizeMode = random.Of(sizeModes);
        // The field in a vector of its own size, so that reading behind it is caught.
        const std::vector<std::uint8_t> field = TextField(random);
        (bg == InstrColorNone ? transparent : opaque)++;

        renderer.DrawString(x, y, field, fg, bg, sizeMode);
        reference.DrawString(x, y, field, fg, bg, sizeMode);

        std::ostringstream what;
        what << "record " << record << ": x " << x << " y " << y << " fg 0x" << std::hex << fg
             << " bg 0x" << bg << std::dec << " size mode " << sizeMode << " code page " << CodePage
             << ", " << field.size() << " bytes";
        ASSERT_EQ(renderer.CurX, reference.CurX) << what.str();
        ASSERT_EQ(renderer.CurY, reference.CurY) << what.str();
        const std::string difference = FirstDifference(renderer.ScreenBmp, referenceScreen);
        ASSERT_TRUE(difference.empty()) << what.str() << ": " << difference;
    }
    EXPECT_GT(opaque, 500);
    EXPECT_GT(transparent, 500);
}

INSTANTIATE_TEST_SUITE_P(Rows, TextReferenceTest, ::testing::ValuesIn(SeedCases),
                         testing::CaseName{});

// ---- single glyphs across every side of the back buffer

GlyphRec RandomGlyph(Random& random, bool isDouble) {
    GlyphRec glyph{};
    glyph.IsDouble = isDouble ? 1 : 0;
    for (auto& byte : glyph.Rows) {
        byte = static_cast<std::uint8_t>(random.Any());
    }
    return glyph; // a single-byte glyph's last 16 bytes are set too: they must not be read
}

// Every cut that each side can make in a box of up to 33 x 33 pixels, with the other coordinate
// well inside, and the four corners cut by a few amounts each way.
std::vector<Place> EdgePlaces() {
    std::vector<Place> places;
    for (int d = -34; d <= 1; ++d) {
        places.push_back({d, 100});               // left side
        places.push_back({Width - 33 - d, 100});  // right side
        places.push_back({200, d});               // top side
        places.push_back({200, Height - 33 - d}); // bottom side
    }
    for (int dx : {-31, -17, -8, -1, 0, 1}) {
        for (int dy : {-31, -16, -9, -1, 0, 1}) {
            places.push_back({dx, dy});
            places.push_back({Width - 33 - dx, dy});
            places.push_back({dx, Height - 33 - dy});
            places.push_back({Width - 33 - dx, Height - 33 - dy});
        }
    }
    places.push_back({Width, 0});
    places.push_back({0, Height});
    places.push_back({-33, -33});
    return places;
}

TEST(GlyphEdgeTest, GlyphsCutByEachSidePaintWhatThePerDotDrawingPaints) {
    RecordingHost host;
    Renderer renderer(RenderSwitches{}, host);
    Surface referenceScreen(Width, Height);
    PerDotText reference(referenceScreen, false);
    PaintPattern(renderer.ScreenBmp);
    PaintPattern(referenceScreen);
    renderer.ScreenWidth = reference.ScreenWidth = 65535; // no wrap: each glyph where it is put
    renderer.ScreenHeight = reference.ScreenHeight = 65535;

    Random random(5);
    const std::vector<Place> places = EdgePlaces();
    for (std::uint32_t sizeMode : {0u, 2u, 3u, 4u}) {
        for (bool isDouble : {false, true}) {
            for (bool opaque : {true, false}) {
                for (const Place& place : places) {
                    const GlyphRec glyph = RandomGlyph(random, isDouble);
                    const WindowColor fg = random.Any() & 0xFFFFFF;
                    const WindowColor bg = opaque ? random.Any() & 0xFFFFFF : InstrColorNone;
                    renderer.CurX = reference.CurX = place.x;
                    renderer.CurY = reference.CurY = place.y;
                    renderer.DrawGlyph(glyph, fg, bg, sizeMode);
                    reference.DrawGlyph(glyph, fg, bg, sizeMode);
                    ASSERT_EQ(renderer.CurX, reference.CurX);
                    const std::string difference =
                        FirstDifference(renderer.ScreenBmp, referenceScreen, place.x - 2,
                                        place.y - 2, place.x + 36, place.y + 36);
                    ASSERT_TRUE(difference.empty())
                        << "size mode " << sizeMode << (isDouble ? " double" : " single")
                        << (opaque ? " opaque" : " transparent") << " at " << place.x << ","
                        << place.y << ": " << difference;
                }
            }
        }
    }
    EXPECT_EQ(FirstDifference(renderer.ScreenBmp, referenceScreen), "");
}

} // namespace
} // namespace pondrel
