/*
 * Tests fix how ReadUnsigned reads an unsigned field of 1 to 8 bytes at an offset in big- or
 * little-endian order. It returns nullopt when the width is 0 or above 8, or when the field does
 * not fit inside the bytes. That includes an offset and width whose sum would wrap. One table
 * drives the general read, and a plain test checks that the 16- and 32-bit helpers give the same
 * answers and bounds.
 */
#include "base/byte_reader.h"
#include "tests/support/case_name.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace pondrel {
namespace {

// Eight distinct bytes, so every read shows which bytes it took and in what order; the last has
// its top bit set, so a 64-bit big-endian read must keep that bit in the highest byte of the
// result.
constexpr std::array<std::uint8_t, 8> Bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
// Far + 2 wraps to 1 in size_t, so a bounds check that only adds offset and width would wrongly
// accept it.
constexpr std::size_t Far = std::numeric_limits<std::size_t>::max();

struct ReadCase {
    const char* name;
    std::size_t offset;
    std::size_t width;
    ByteOrder order;
    std::optional<std::uint64_t> expected;
};

// Example: LittleEndian32AtAnOffset takes bytes 3 to 6, that is 04 05 06 07, least significant
// first, giving 0x07060504; LastFieldThatFits ends exactly at byte 8 while OneByteTooFar needs a
// ninth.
const ReadCase Reads[] = {
    {"OneByte", 7, 1, ByteOrder::BigEndian, 0xF8},
    {"BigEndian16", 0, 2, ByteOrder::BigEndian, 0x0102},
    {"LittleEndian16", 0, 2, ByteOrder::LittleEndian, 0x0201},
    {"BigEndian32AtAnOffset", 3, 4, ByteOrder::BigEndian, 0x04050607},
    {"LittleEndian32AtAnOffset", 3, 4, ByteOrder::LittleEndian, 0x07060504},
    {"BigEndian64", 0, 8, ByteOrder::BigEndian, 0x01020304050607F8},
    {"LittleEndian64", 0, 8, ByteOrder::LittleEndian, 0xF807060504030201},
    {"LastFieldThatFits", 6, 2, ByteOrder::BigEndian, 0x07F8},
    {"OneByteTooFar", 7, 2, ByteOrder::BigEndian, std::nullopt},
    {"OffsetAtTheEnd", 8, 1, ByteOrder::BigEndian, std::nullopt},
    {"OffsetPastTheEnd", 9, 1, ByteOrder::BigEndian, std::nullopt},
    // An offset and width whose sum wraps around must not pass the check.
    {"OffsetThatWrapsTheSum", Far, 2, ByteOrder::BigEndian, std::nullopt},
    {"LargestOffset", Far, 1, ByteOrder::LittleEndian, std::nullopt},
    {"WidthZero", 0, 0, ByteOrder::BigEndian, std::nullopt},
    {"WidthAboveEight", 0, 9, ByteOrder::BigEndian, std::nullopt},
};

class ReadUnsignedTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadUnsignedTest, ReadsTheFieldOrNothingOutsideTheBytes) {
    const ReadCase& row = GetParam();
    // An optional compares equal to nullopt only when it is empty, so rejected rows must return no
    // value at all, not a zero.
    EXPECT_EQ(ReadUnsigned(Bytes, row.offset, row.width, row.order), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadUnsignedTest, ::testing::ValuesIn(Reads),
                         pondrel::testing::CaseName{});

// The typed reads are the general one at widths 2 and 4, with its bounds.
TEST(ByteReader, TypedReadsKeepOrderAndBounds) {
    // Bytes 1 and 2 are 02 03: big-endian gives 0x0203 and little-endian gives 0x0302.
    EXPECT_EQ(ReadBigEndian16(Bytes, 1), 0x0203);
    EXPECT_EQ(ReadLittleEndian16(Bytes, 1), 0x0302);
    EXPECT_EQ(ReadBigEndian32(Bytes, 4), 0x050607F8u);
    EXPECT_EQ(ReadLittleEndian32(Bytes, 4), 0xF8070605u);
    // Offset 7 with width 2 needs byte 8, one past the end; offset 5 with width 4 below needs byte
    // 8 as well.
    EXPECT_EQ(ReadBigEndian16(Bytes, 7), std::nullopt);
    EXPECT_EQ(ReadLittleEndian32(Bytes, 5), std::nullopt);
    // An empty span has no byte at offset 0, so even the first field is out of bounds.
    EXPECT_EQ(ReadBigEndian32(std::span<const std::uint8_t>(), 0), std::nullopt);
}

} // namespace
} // namespace pondrel
