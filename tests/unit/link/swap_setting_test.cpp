/*
 * Pins down the byte-order converters. Each record converter runs on bytes numbered from 1, so the
 * expected array shows exactly which fields were reversed and which reserved bytes were left.
 * Further tests check that converting twice restores every layout, that CheckHeader accepts only
 * the exact magic and flips the length in place, and that TextRecSize rounds the text field up to
 * whole four-byte words.
 */
#include "link/swap_setting.h"
#include "tests/support/case_name.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace pondrel {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> Iota() {
    // Values 1 to N are distinct and non-zero, so any byte that moves is visible in the expected
    // array.
    std::array<std::uint8_t, N> bytes;
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

// Each converter reverses exactly the listed fields; the expected images are written out by hand.
TEST(SwapSettingTest, CmdRecConvertsCommandABAndCAndLeavesReserved) {
    auto r = Iota<12>();
    // For example, 1,2 becomes 2,1 as a 16-bit field, as do 3,4 and 5,6. Bytes 7,8 stay, and 9 to
    // 12 reverse as one 32-bit field.
    SwapCmdRec(r);
    EXPECT_EQ(r, (std::array<std::uint8_t, 12>{2, 1, 4, 3, 6, 5, 7, 8, 12, 11, 10, 9}));
}

TEST(SwapSettingTest, LineRecLeavesReservedAtOffset10) {
    auto r = Iota<16>();
    // 16-bit fields at offsets 0, 2, 4, 6 and 8 are swapped, the two bytes at 10 stay, and the
    // 32-bit field at 12 is reversed.
    SwapLineRec(r);
    EXPECT_EQ(
        r, (std::array<std::uint8_t, 16>{2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 11, 12, 16, 15, 14, 13}));
}

TEST(SwapSettingTest, RectRecConvertsBothColours) {
    auto r = Iota<20>();
    // Same as the line layout up to offset 12, then two 32-bit colours at 12 and 16 are each
    // reversed.
    SwapRectRec(r);
    EXPECT_EQ(r, (std::array<std::uint8_t, 20>{2,  1,  4,  3,  6,  5,  8,  7,  10, 9,
                                               11, 12, 16, 15, 14, 13, 20, 19, 18, 17}));
}

TEST(SwapSettingTest, TextRecConvertsTheHeadOnly) {
    std::array<std::uint8_t, 28> r{};
    std::iota(r.begin(), r.end(), std::uint8_t{1});
    // The converter sees only the 20-byte head, so bytes 21 to 28, the text, come back untouched.
    SwapTextRec(std::span(r).first<20>());
    EXPECT_EQ(
        r, (std::array<std::uint8_t, 28>{2,  1,  4,  3,  6,  5,  8,  7,  12, 11, 10, 9,  16, 15,
                                         14, 13, 20, 19, 18, 17, 21, 22, 23, 24, 25, 26, 27, 28}));
}

TEST(SwapSettingTest, ConvertingTwiceRestoresEveryLayout) {
    auto r = Iota<20>();
    const auto original = r;
    SwapRectRec(r);
    SwapRectRec(r);
    // Line and Cmd run on leading parts of the same buffer. Because each converter is its own
    // inverse, each pair cancels out.
    SwapLineRec(std::span(r).first<16>());
    SwapLineRec(std::span(r).first<16>());
    SwapTextRec(r);
    SwapTextRec(r);
    SwapCmdRec(std::span(r).first<12>());
    SwapCmdRec(std::span(r).first<12>());
    EXPECT_EQ(r, original);
}

TEST(SwapSettingTest, SwapBytesReversesAnyRun) {
    std::vector<std::uint8_t> b = {1, 2, 3, 4, 5};
    // With an odd length, the middle byte stays where it is.
    SwapBytes(b.data(), b.size());
    EXPECT_EQ(b, (std::vector<std::uint8_t>{5, 4, 3, 2, 1}));
}

struct HeaderCase {
    const char* name;
    std::array<std::uint8_t, 8> header;
    bool passes;
};

class CheckHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CheckHeaderTest, PassesOnlyTheExactMagicAndKeepsBytesOtherwise) {
    auto header = GetParam().header;
    const auto original = header;
    // A rejected header must come back unchanged. An accepted one has its length turned into host
    // order in place, while bytes 6 and 7 are kept.
    EXPECT_EQ(CheckHeader(header), GetParam().passes);
    if (GetParam().passes) {
        // For the Good row, 0x01 0x02 must read as 0x0102, which is 258.
        EXPECT_EQ(ReadHost16(header.data() + 4), ReadBigEndian16(original.data() + 4));
        EXPECT_EQ(header[6], original[6]);
        EXPECT_EQ(header[7], original[7]);
    } else {
        EXPECT_EQ(header, original);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Magic, CheckHeaderTest,
    ::testing::Values(HeaderCase{"Good", {'L', 'C', 'D', 'S', 0x01, 0x02, 9, 9}, true},
                      HeaderCase{"FirstByte", {'X', 'C', 'D', 'S', 0x01, 0x02, 0, 0}, false},
                      HeaderCase{"SecondByte", {'L', 'X', 'D', 'S', 0x01, 0x02, 0, 0}, false},
                      HeaderCase{"ThirdByte", {'L', 'C', 'X', 'S', 0x01, 0x02, 0, 0}, false},
                      HeaderCase{"FourthByte", {'L', 'C', 'D', 'X', 0x01, 0x02, 0, 0}, false},
                      HeaderCase{"LowerCase", {'l', 'c', 'd', 's', 0x01, 0x02, 0, 0}, false}),
    pondrel::testing::CaseName{});

// CheckHeader swaps the length each time it passes a header. For example, 0x04 0xB0 reads as 1200
// after one pass, and a second pass puts the wire bytes back.
TEST(CheckHeaderTest, SecondPassPutsTheLengthBackIntoWireOrder) {
    std::array<std::uint8_t, 8> header = {'L', 'C', 'D', 'S', 0x04, 0xB0, 0, 0};
    ASSERT_TRUE(CheckHeader(header));
    EXPECT_EQ(ReadHost16(header.data() + 4), 1200);
    ASSERT_TRUE(CheckHeader(header));
    EXPECT_EQ(header, (std::array<std::uint8_t, 8>{'L', 'C', 'D', 'S', 0x04, 0xB0, 0, 0}));
}

TEST(TextRecSizeTest, TextFieldIsRoundedUpToFourBytes) {
    // The size is 20 plus L rounded up to a multiple of four. For 65535 that is 20 + 65536, so the
    // sum must be computed wider than 16 bits.
    const std::pair<std::uint16_t, std::size_t> cases[] = {{0, 20}, {1, 24}, {4, 24},
                                                           {5, 28}, {8, 28}, {65535, 20 + 65536}};
    for (const auto& [length, size] : cases) {
        EXPECT_EQ(TextRecSize(length), size) << "L = " << length;
    }
}

} // namespace
} // namespace pondrel
