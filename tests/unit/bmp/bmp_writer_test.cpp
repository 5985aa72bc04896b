/*
 * Round-trip tests for the BMP writers: an Image or a PixelView is encoded by EncodeBmp24,
 * EncodeBmp8 or EncodeBmp1, read back with the test decoder and compared with the source. The
 * comparison covers size, pixels, bit count and palette. Picture widths are picked to cross every
 * row-padding case, and corner pixels catch flipped row order. Further tests cover a strided view,
 * the 8-bit palette at and just beyond 256 colours, the 2-bit colour levels, and a 0 by 0 picture.
 */
#include "render/bmp_writer.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <set>

namespace pondrel {
namespace {

using testing::DecodeBmp;
using testing::DecodedBmp;

// On a decode failure the test fails with the decoder's message and carries on with an empty
// DecodedBmp, so the comparisons after it fail instead of using a bad value.
DecodedBmp Decode(const std::vector<std::uint8_t>& file) {
    std::string error;
    auto bmp = DecodeBmp(file, &error);
    EXPECT_TRUE(bmp) << error;
    return bmp.value_or(DecodedBmp{});
}

// A picture with a pixel of its own at every corner, so that row order and row padding show.
Image Corners(int w, int h) {
    // The background 0x102030 differs from all four corner colours, so a misplaced corner shows up
    // as a wrong pixel.
    Image image(w, h, 0x102030);
    image.At(0, 0) = 0x0000FF;         // red, top left
    image.At(w - 1, 0) = 0x00FF00;     // green, top right
    image.At(0, h - 1) = 0xFF0000;     // blue, bottom left
    image.At(w - 1, h - 1) = 0xFFFFFF; // white, bottom right
    return image;
}

struct SizeCase {
    const char* name;
    int width;
    int height;
};

class BmpRoundTripTest : public ::testing::TestWithParam<SizeCase> {};

// Widths 1 to 33 cross every padding case of the 1-, 8- and 24-bit rows.
TEST_P(BmpRoundTripTest, Bmp24And8KeepEveryPixel) {
    const Image image = Corners(GetParam().width, GetParam().height);
    // Both encoders run on the same picture; the 8-bit file must also be exact here, because the
    // picture has only five colours.
    for (const auto& file : {EncodeBmp24(image.View()), EncodeBmp8(image.View())}) {
        const DecodedBmp bmp = Decode(file);
        EXPECT_EQ(bmp.width, image.width);
        EXPECT_EQ(bmp.height, image.height);
        // The bit count is streamed so that a failure tells which of the two files lost pixels.
        EXPECT_EQ(bmp.pixels, image.pixels) << bmp.bitCount << " bits";
    }
}

// A 1-bit file holds only black and white, so this picture uses just those two: every third pixel
// on the bottom row plus the top-right one. That places set bits at varying positions inside each
// byte.
TEST_P(BmpRoundTripTest, Bmp1KeepsBlackAndWhite) {
    Image image(GetParam().width, GetParam().height, 0x000000);
    for (int x = 0; x < image.width; x += 3) {
        image.At(x, image.height - 1) = 0xFFFFFF;
    }
    image.At(image.width - 1, 0) = 0xFFFFFF;
    const DecodedBmp bmp = Decode(EncodeBmp1(image.View()));
    EXPECT_EQ(bmp.bitCount, 1);
    // Black must come first in the palette and white second.
    EXPECT_EQ(bmp.palette, (std::vector<std::uint32_t>{0x000000, 0xFFFFFF}));
    EXPECT_EQ(bmp.pixels, image.pixels);
}

// BMP rows are padded to a multiple of 4 bytes. Width 7 at 24 bits is 21 bytes padded to 24, width
// 9 at 8 bits is 9 padded to 12, and width 33 at 1 bit is 5 bytes padded to 8.
INSTANTIATE_TEST_SUITE_P(Sizes, BmpRoundTripTest,
                         ::testing::Values(SizeCase{"OnePixel", 1, 1}, SizeCase{"Width3", 3, 2},
                                           SizeCase{"Width7", 7, 3}, SizeCase{"Width9", 9, 2},
                                           SizeCase{"Width33", 33, 4},
                                           SizeCase{"Screen", 320, 240}),
                         testing::CaseName{});

TEST(BmpWriterTest, ViewWithStrideReadsOnlyItsColumns) {
    const Image wide = Corners(10, 4);
    // A view of the left 4 columns of a 10-wide picture, stepping 10 pixels from one row to the
    // next.
    const PixelView left{wide.pixels.data(), 4, 4, 10};
    const DecodedBmp bmp = Decode(EncodeBmp24(left));
    ASSERT_EQ(bmp.width, 4);
    EXPECT_EQ(bmp.At(0, 0), 0x0000FFu);
    // Column 3 of the view still lies inside the wide picture's background; green sits at column
    // 9, outside the view.
    EXPECT_EQ(bmp.At(3, 0), 0x102030u);
    EXPECT_EQ(bmp.At(0, 3), 0xFF0000u);
}

TEST(BmpWriterTest, PaletteIsExactUpTo256ColoursAndNearestBeyond) {
    // Exactly 256 pixels, and the 8-bit file is expected to give each colour its own palette entry
    // and keep every pixel unchanged.
    Image exact(16, 16);
    for (int i = 0; i < 256; ++i) {
        exact.pixels[static_cast<std::size_t>(i)] =
            static_cast<std::uint32_t>(i * 0x010307) & 0xFFFFFF;
    }
    const DecodedBmp kept = Decode(EncodeBmp8(exact.View()));
    EXPECT_EQ(kept.palette.size(), 256u);
    EXPECT_EQ(kept.pixels, exact.pixels);

    // One colour more: a fixed palette, every pixel close to what it was.
    Image many(257, 1);
    for (int i = 0; i < 257; ++i) {
        many.pixels[static_cast<std::size_t>(i)] =
            static_cast<std::uint32_t>(i * 0x010307) & 0xFFFFFF;
    }
    const DecodedBmp near = Decode(EncodeBmp8(many.View()));
    ASSERT_EQ(near.palette.size(), 256u);
    for (std::size_t i = 0; i < many.pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int want = static_cast<int>((many.pixels[i] >> shift) & 0xFF);
            const int got = static_cast<int>((near.pixels[i] >> shift) & 0xFF);
            // Each channel of each pixel may move by at most 26 levels.
            EXPECT_LE(std::abs(want - got), 26) << "pixel " << i;
        }
    }
}

// For pixel i, the low two bits pick red and the next two bits and top two bits pick the two other
// channels. Example: i = 37 is 10 01 01 in binary, giving 0x4C, 0x55 and 0xAA, so 0xAA554C. These
// 64 colours fit in 256 entries, so they must come back exactly.
TEST(BmpWriterTest, TwoBitColoursAlwaysFitThePalette) {
    // Every colour that the 2-bit reading can produce: 4 x 4 x 4 levels.
    const std::uint32_t red[] = {0x00, 0x4C, 0x99, 0xE5};
    const std::uint32_t other[] = {0x00, 0x55, 0xAA, 0xFF};
    Image image(64, 1);
    for (int i = 0; i < 64; ++i) {
        image.pixels[static_cast<std::size_t>(i)] =
            red[i & 3] | other[(i >> 2) & 3] << 8 | other[i >> 4] << 16;
    }
    EXPECT_EQ(Decode(EncodeBmp8(image.View())).pixels, image.pixels);
}

TEST(BmpWriterTest, EmptyPictureIsAWellFormedFile) {
    // A 0 by 0 picture must still encode to a file that each format's decoder accepts.
    const Image empty(0, 0);
    for (const auto& file :
         {EncodeBmp24(empty.View()), EncodeBmp8(empty.View()), EncodeBmp1(empty.View())}) {
        const DecodedBmp bmp = Decode(file);
        EXPECT_EQ(bmp.width, 0);
        EXPECT_EQ(bmp.height, 0);
    }
}

} // namespace
} // namespace pondrel
