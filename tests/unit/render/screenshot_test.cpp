/*
 * Checks how EncodeScreenshot turns a 480 x 240 picture into a BMP file for a given screen size,
 * monochrome flag and bw/wb switches. Each result is decoded again, and its size, bit depth,
 * palette and pixels are compared. One table of cases covers the choice of depth and the 3-pixel
 * frame that bw adds on a monochrome screen. The single tests cover the frame's rings, a blue
 * fill, screens larger than the picture, and screen sizes of 65535 and zero.
 */
#include "render/screenshot.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

namespace pondrel {
namespace {

constexpr std::uint32_t Black = 0x000000;
constexpr std::uint32_t White = 0xFFFFFF;
constexpr std::uint32_t Blue = 0xFF0000;

testing::DecodedBmp Decode(const std::vector<std::uint8_t>& file) {
    std::string error;
    auto bmp = testing::DecodeBmp(file, &error);
    EXPECT_TRUE(bmp) << error;
    // EXPECT_TRUE lets the test go on after a failed decode, and the empty DecodedBmp returned
    // then makes the following size assertions report it.
    return bmp.value_or(testing::DecodedBmp{});
}

// The shown picture: 480 x 240, black, with a white dot at (x, x / 2) for every x.
Image Picture() {
    Image picture(480, 240, Black);
    for (int x = 0; x < 480; ++x) {
        // x / 2 reaches 239 at x 479, so every dot lies inside the picture; the dots in columns
        // 320 to 479 are the ones a 320-wide screen leaves out.
        picture.At(x, x / 2) = White;
    }
    return picture;
}

RenderSwitches Mode(bool bw, bool wb) {
    RenderSwitches s;
    s.BlackOnWhite = bw;
    s.WhiteOnBlack = wb;
    return s;
}

struct ModeCase {
    const char* name;
    int screenWidth, screenHeight;
    bool isMono, bw, wb;
    int fileWidth, fileHeight, bitCount;
    int offset; // where picture pixel (0, 0) lies in the file
};

class ScreenshotModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ScreenshotModeTest, SizeDepthAndPlacement) {
    const ModeCase& c = GetParam();
    const Image picture = Picture();
    const auto bmp = Decode(EncodeScreenshot(picture.View(), c.screenWidth, c.screenHeight,
                                             c.isMono, Mode(c.bw, c.wb)));
    ASSERT_EQ(bmp.width, c.fileWidth);
    ASSERT_EQ(bmp.height, c.fileHeight);
    EXPECT_EQ(bmp.bitCount, c.bitCount);
    // Only the part of the picture that the screen shows is compared; in MonoBwFramed that is 320
    // x 240 pixels, with picture pixel (x, y) at (x + 3, y + 3) in the 326 x 246 file.
    const int w = std::min(c.screenWidth, 480);
    const int h = std::min(c.screenHeight, 240);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(bmp.At(x + c.offset, y + c.offset), picture.At(x, y)) << x << "," << y;
        }
    }
}

// Only a monochrome screen with bw or wb gets a 1-bit file; with bw the file also grows by 3
// pixels on each side, 320 + 2 x 3 = 326 by 240 + 2 x 3 = 246.
INSTANTIATE_TEST_SUITE_P(
    Modes, ScreenshotModeTest,
    ::testing::Values(
        ModeCase{"Colour480x240", 480, 240, false, false, false, 480, 240, 8, 0},
        ModeCase{"Colour320x240CutsColumns", 320, 240, false, false, false, 320, 240, 8, 0},
        ModeCase{"MonoWithoutSwitch", 320, 240, true, false, false, 320, 240, 8, 0},
        ModeCase{"MonoWb", 320, 240, true, false, true, 320, 240, 1, 0},
        ModeCase{"MonoBwFramed", 320, 240, true, true, false, 326, 246, 1, 3},
        ModeCase{"ColourScreenWithBwStays8Bit", 320, 240, false, true, false, 320, 240, 8, 0}),
    testing::CaseName{});

TEST(ScreenshotTest, BwFrameRings) {
    const Image picture(480, 240, Black);
    const auto bmp = Decode(EncodeScreenshot(picture.View(), 320, 240, true, Mode(true, false)));
    ASSERT_EQ(bmp.width, 326);
    ASSERT_EQ(bmp.height, 246);
    // The frame is three rings: the outermost column and row black, the next two white; the
    // picture starts at (3, 3) and its last pixel lies at (3 + 319, 3 + 239) = (322, 242).
    for (int x : {0, 325}) {
        EXPECT_EQ(bmp.At(x, 100), Black) << "column " << x;
    }
    for (int y : {0, 245}) {
        EXPECT_EQ(bmp.At(100, y), Black) << "row " << y;
    }
    for (int x : {1, 2, 323, 324}) {
        EXPECT_EQ(bmp.At(x, 100), White) << "column " << x;
    }
    for (int y : {1, 2, 243, 244}) {
        EXPECT_EQ(bmp.At(100, y), White) << "row " << y;
    }
    EXPECT_EQ(bmp.At(3, 3), Black);
    EXPECT_EQ(bmp.At(322, 242), Black);
}

TEST(ScreenshotTest, BlueClearsSurviveThe8BitFile) {
    const Image picture(480, 240, Blue);
    // A blue fill on a monochrome screen without switches stays blue in the 8-bit file, whose
    // 256-entry palette holds blue first.
    const auto bmp = Decode(EncodeScreenshot(picture.View(), 320, 240, true, Mode(false, false)));
    EXPECT_EQ(bmp.At(0, 0), Blue);
    EXPECT_EQ(bmp.palette.size(), 256u);
    EXPECT_EQ(bmp.palette[0], Blue);
}

TEST(ScreenshotTest, ScreenLargerThanThePictureIsBlackBeyondIt) {
    const Image picture(480, 240, White);
    const auto bmp = Decode(EncodeScreenshot(picture.View(), 500, 272, false, Mode(false, false)));
    ASSERT_EQ(bmp.width, 500);
    ASSERT_EQ(bmp.height, 272);
    EXPECT_EQ(bmp.At(479, 239), White);
    // Column 480 and row 240 are the first ones past the picture.
    EXPECT_EQ(bmp.At(480, 0), Black);
    EXPECT_EQ(bmp.At(0, 240), Black);
}

TEST(ScreenshotTest, HostileScreenSizeIsCappedAndZeroIsEmpty) {
    const Image picture(480, 240, White);
    const auto huge =
        Decode(EncodeScreenshot(picture.View(), 65535, 65535, false, Mode(false, false)));
    EXPECT_EQ(huge.width, MaxScreenshotSide);
    EXPECT_EQ(huge.height, MaxScreenshotSide);
    // A zero width gives a zero-wide file while the height stays 240.
    const auto none = Decode(EncodeScreenshot(picture.View(), 0, 240, false, Mode(false, false)));
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 240);
}

} // namespace
} // namespace pondrel
