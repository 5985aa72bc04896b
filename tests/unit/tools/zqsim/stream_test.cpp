// The pieces that the TCP side sends one at a time: whole packets, and whatever makes none as
// one last piece, so that every byte goes out exactly once.
#include "tests/support/case_name.h"
#include "tools/zqsim/stream.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zqsim {
namespace {

using namespace std::string_literals;

std::string Packet(std::size_t payload) {
    return "LCDS"s + static_cast<char>(payload >> 8) + static_cast<char>(payload & 0xFF) + "\0\0"s +
           std::string(payload, 'p');
}

struct SplitCase {
    const char* name;
    std::string bytes;
    std::vector<std::size_t> ends;
};

class SplitStreamTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStreamTest, CutsAtPacketsAndKeepsEveryByte) {
    const Stream stream = SplitStream(GetParam().bytes);
    EXPECT_EQ(stream.ends, GetParam().ends);
    std::string joined;
    for (std::size_t i = 0; i < stream.Pieces(); ++i) {
        joined += stream.Piece(i);
    }
    EXPECT_EQ(joined, GetParam().bytes);
}

const SplitCase SplitCases[] = {
    {"Empty", "", {}},
    {"TwoPackets", Packet(12) + Packet(4), {20, 32}},
    {"EmptyPayload", Packet(0) + Packet(1), {8, 17}},
    {"LargestLength", Packet(65535), {65543}},
    // The length's high byte counts 256: a reading of one byte would cut at 8 + 1.
    {"LengthAbove255", Packet(300) + Packet(2), {308, 318}},
    {"BadMagicTakesTheRest", Packet(4) + "LCDs\0\x04\0\0abcd"s + Packet(4), {12, 36}},
    {"CutLastPacket", Packet(4) + Packet(20).substr(0, 15), {12, 27}},
    {"ShortTail", Packet(4) + "LCD", {12, 15}},
    {"OnlyGarbage", "hello", {5}},
};
INSTANTIATE_TEST_SUITE_P(Rows, SplitStreamTest, ::testing::ValuesIn(SplitCases),
                         pondrel::testing::CaseName{});

TEST(StreamTest, LargestPieceAndAFileThatIsNotThere) {
    EXPECT_EQ(SplitStream(Packet(4) + Packet(40) + Packet(0)).LargestPiece(), 48u);
    EXPECT_EQ(SplitStream("").LargestPiece(), 0u);
    EXPECT_THROW(LoadStream("/nonexistent/zqsim.stream"), std::runtime_error);
}

} // namespace
} // namespace zqsim
