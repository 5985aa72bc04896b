#include "render/bmp_writer.h"
#include "render/screenshot.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/case_name.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <set>
#include <unistd.h>

namespace pondrel {
namespace {

using testing::DecodeBmp;
using testing::DecodedBmp;

DecodedBmp Decode(const std::vector<std::uint8_t>& file) {
    std::string error;
    auto bmp = DecodeBmp(file, &error);
    EXPECT_TRUE(bmp) << error;
    return bmp.value_or(DecodedBmp{});
}

// A picture with a pixel of its own at every corner, so that row order and row padding show.
Image Corners(int w, int h) {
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
    for (const auto& file : {EncodeBmp24(image.View()), EncodeBmp8(image.View())}) {
        const DecodedBmp bmp = Decode(file);
        EXPECT_EQ(bmp.width, image.width);
        EXPECT_EQ(bmp.height, image.height);
        EXPECT_EQ(bmp.pixels, image.pixels) << bmp.bitCount << " bits";
    }
}

TEST_P(BmpRoundTripTest, Bmp1KeepsBlackAndWhite) {
    Image image(GetParam().width, GetParam().height, 0x000000);
    for (int x = 0; x < image.width; x += 3) {
        image.At(x, image.height - 1) = 0xFFFFFF;
    }
    image.At(image.width - 1, 0) = 0xFFFFFF;
    const DecodedBmp bmp = Decode(EncodeBmp1(image.View()));
    EXPECT_EQ(bmp.bitCount, 1);
    EXPECT_EQ(bmp.palette, (std::vector<std::uint32_t>{0x000000, 0xFFFFFF}));
    EXPECT_EQ(bmp.pixels, image.pixels);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BmpRoundTripTest,
                         ::testing::Values(SizeCase{"OnePixel", 1, 1}, SizeCase{"Width3", 3, 2},
                                           SizeCase{"Width7", 7, 3}, SizeCase{"Width9", 9, 2},
                                           SizeCase{"Width33", 33, 4},
                                           SizeCase{"Screen", 320, 240}),
                         testing::CaseName{});

TEST(BmpWriterTest, ViewWithStrideReadsOnlyItsColumns) {
    const Image wide = Corners(10, 4);
    const PixelView left{wide.pixels.data(), 4, 4, 10};
    const DecodedBmp bmp = Decode(EncodeBmp24(left));
    ASSERT_EQ(bmp.width, 4);
    EXPECT_EQ(bmp.At(0, 0), 0x0000FFu);
    EXPECT_EQ(bmp.At(3, 0), 0x102030u);
    EXPECT_EQ(bmp.At(0, 3), 0xFF0000u);
}

TEST(BmpWriterTest, PaletteIsExactUpTo256ColoursAndNearestBeyond) {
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
            EXPECT_LE(std::abs(want - got), 26) << "pixel " << i;
        }
    }
}

// The palette of an 8-bit file is always whole: the picture's colours first, in the order in
// which they first appear, then other colours, none twice, so that no pixel could be read as
// another colour.
TEST(BmpWriterTest, PaletteIsWholeWithThePicturesColoursFirst) {
    for (const std::vector<std::uint32_t>& colours :
         {std::vector<std::uint32_t>{0x000000, 0xFFFFFF},
          {0xFFFFFF, 0x000000},
          {0xFF0000, 0x0000FF, 0x00FF00},
          {}}) {
        Image image(static_cast<int>(colours.size()), 2);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            image.pixels[i] = colours[i];
            image.pixels[colours.size() + i] = colours[colours.size() - 1 - i];
        }
        const DecodedBmp bmp = Decode(EncodeBmp8(image.View()));
        ASSERT_EQ(bmp.palette.size(), 256u);
        EXPECT_TRUE(std::equal(colours.begin(), colours.end(), bmp.palette.begin()));
        EXPECT_EQ(std::set<std::uint32_t>(bmp.palette.begin(), bmp.palette.end()).size(), 256u);
        EXPECT_EQ(bmp.pixels, image.pixels);
    }
}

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
    const Image empty(0, 0);
    for (const auto& file :
         {EncodeBmp24(empty.View()), EncodeBmp8(empty.View()), EncodeBmp1(empty.View())}) {
        const DecodedBmp bmp = Decode(file);
        EXPECT_EQ(bmp.width, 0);
        EXPECT_EQ(bmp.height, 0);
    }
}

// The pixels of a BMP file as another program reads them, each as a window colour: `command`
// runs with IN and OUT replaced by the file and by where the program writes its red, green and
// blue bytes. Nothing when the program fails.
std::optional<std::vector<std::uint32_t>> ReadWith(std::string command,
                                                   const std::filesystem::path& file) {
    const std::filesystem::path out = file.string() + ".rgb";
    for (const auto& [name, value] : {std::pair<std::string, std::filesystem::path>{"IN", file},
                                      std::pair<std::string, std::filesystem::path>{"OUT", out}}) {
        command.replace(command.find(name), name.size(), "'" + value.string() + "'");
    }
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    std::ifstream in(out, std::ios::binary);
    const std::vector<std::uint8_t> rgb{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
    std::vector<std::uint32_t> pixels;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        pixels.push_back(std::uint32_t{rgb[i]} | std::uint32_t{rgb[i + 1]} << 8 |
                         std::uint32_t{rgb[i + 2]} << 16);
    }
    return pixels;
}

// Two readers of BMP files that share no code with ours or with each other.
struct OutsideReader {
    const char* name;
    const char* program; // the Debian package's, ahead of any other on the PATH
    const char* command;
    const char* package;
};

const OutsideReader OutsideReaders[] = {
    {"ImageMagick", "/usr/bin/convert", "/usr/bin/convert IN -depth 8 rgb:OUT", "imagemagick"},
    {"PythonImagingLibrary", "/usr/bin/python3",
     "/usr/bin/python3 -c 'import sys; from PIL import Image; "
     "open(sys.argv[2], \"wb\").write(Image.open(sys.argv[1]).convert(\"RGB\").tobytes())' "
     "IN OUT",
     "python3-pil"},
};

struct ScreenshotModeCase {
    const char* name;
    int screenWidth, screenHeight;
    bool isMono, blackOnWhite, whiteOnBlack;
    int offset; // where picture pixel (0, 0) lies in the file
};

const ScreenshotModeCase ScreenshotModes[] = {
    {"Colour480x240", 480, 240, false, false, false, 0},
    {"Colour320x240", 320, 240, false, false, false, 0},
    {"MonoWithoutSwitch", 320, 240, true, false, false, 0},
    {"MonoWhiteOnBlack", 320, 240, true, false, true, 0},
    {"MonoBlackOnWhiteFramed", 320, 240, true, true, false, 3},
    {"ColourScreenInBlackOnWhiteMode", 320, 240, false, true, false, 0},
};

class OutsideReadersTest : public ::testing::TestWithParam<ScreenshotModeCase> {};

// Every reader shows the same pixels as ours, and those are the pixels drawn: a black picture
// with white dots and one of more than 256 colours.
TEST_P(OutsideReadersTest, ShowTheSamePixelsAsDrawn) {
    const ScreenshotModeCase& mode = GetParam();
    RenderSwitches switches;
    switches.BlackOnWhite = mode.blackOnWhite;
    switches.WhiteOnBlack = mode.whiteOnBlack;
    // Black comes first, then white: a file whose palette were only these two would look like a
    // 1-bit one.
    Image dots(480, 240, 0x000000);
    for (int x = 1; x < 480; ++x) {
        dots.At(x, x / 2) = 0xFFFFFF;
    }
    Image many(480, 240);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 480; ++x) {
            many.At(x, y) = static_cast<std::uint32_t>(x / 2) | static_cast<std::uint32_t>(y) << 8 |
                            static_cast<std::uint32_t>((x + y) % 256) << 16;
        }
    }
    const auto folder =
        std::filesystem::temp_directory_path() / ("pondrel-bmp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& [pictureName, picture, exact] :
         {std::tuple{"dots", &dots, true}, std::tuple{"many", &many, false}}) {
        const std::vector<std::uint8_t> file = EncodeScreenshot(
            picture->View(), mode.screenWidth, mode.screenHeight, mode.isMono, switches);
        const auto path = folder / (std::string(pictureName) + ".bmp");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
        const DecodedBmp ours = Decode(file);
        if (exact) {
            for (int y = 0; y < mode.screenHeight; ++y) {
                for (int x = 0; x < mode.screenWidth; ++x) {
                    ASSERT_EQ(ours.At(x + mode.offset, y + mode.offset), picture->At(x, y))
                        << pictureName << " " << x << "," << y;
                }
            }
        }
        for (const OutsideReader& reader : OutsideReaders) {
            if (::access(reader.program, X_OK) != 0) {
                ADD_FAILURE() << reader.program << " is missing: tools/install-deps installs "
                              << reader.package;
                continue;
            }
            const auto theirs = ReadWith(reader.command, path);
            ASSERT_TRUE(theirs) << reader.name << " could not read " << path;
            EXPECT_TRUE(*theirs == ours.pixels) << reader.name << " shows other pixels of "
                                                << pictureName << " (" << ours.bitCount << " bits)";
        }
    }
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Modes, OutsideReadersTest, ::testing::ValuesIn(ScreenshotModes),
                         testing::CaseName{});

} // namespace
} // namespace pondrel
