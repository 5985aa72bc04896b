// zqsim's command line for the TCP side: what each option sets, and what it refuses.
#include "tests/support/case_name.h"
#include "tools/zqsim/options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zqsim {
namespace {

// An empty argument list must succeed; the values checked here are the ones each option below
// changes.
TEST(TcpOptionsTest, DefaultsListenOnPort2000AndSendNothing) {
    std::string error;
    const auto options = ParseOptions({}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->tcp.enabled);
    EXPECT_EQ(options->tcp.port, 2000);
    EXPECT_EQ(options->tcp.listening, Listening::Accept);
    EXPECT_TRUE(options->tcp.streamPath.empty());
    EXPECT_FALSE(options->tcp.loop);
    EXPECT_EQ(options->tcp.rate, 0u);
    EXPECT_FALSE(options->tcp.after);
    EXPECT_EQ(options->tcp.then, Ending::Silent);
    EXPECT_TRUE(options->tcp.reads);
}

TEST(TcpOptionsTest, EveryOptionSetsItsField) {
    std::string error;
    // Both spellings are used: --stream=FILE in one word and the others with their value as the
    // next word. --port sets the UDP side, not TCP.
    const auto options =
        ParseOptions({"--tcp-port", "0", "--stream=a.stream", "--loop", "--rate", "12500000",
                      "--after", "7", "--then", "reset", "--port", "2102"},
                     error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->tcp.port, 0);
    EXPECT_EQ(options->tcp.streamPath, "a.stream");
    EXPECT_TRUE(options->tcp.loop);
    EXPECT_EQ(options->tcp.rate, 12500000u);
    EXPECT_EQ(options->tcp.after, 7u);
    EXPECT_EQ(options->tcp.then, Ending::Reset);
    EXPECT_EQ(options->udp.port, 2102);

    // Each remaining option is tried alone, so the field it sets can only come from it; the error
    // string is reused across calls.
    EXPECT_EQ(ParseOptions({"--then", "close"}, error)->tcp.then, Ending::Close);
    EXPECT_EQ(ParseOptions({"--refuse"}, error)->tcp.listening, Listening::Refuse);
    EXPECT_EQ(ParseOptions({"--blackhole"}, error)->tcp.listening, Listening::Blackhole);
    EXPECT_FALSE(ParseOptions({"--no-tcp"}, error)->tcp.enabled);
    EXPECT_FALSE(ParseOptions({"--no-read"}, error)->tcp.reads);
}

struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
};

class BadTcpOptionsTest : public ::testing::TestWithParam<BadCase> {};

// Only that a reason is given is checked, not its wording.
TEST_P(BadTcpOptionsTest, AreRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(ParseOptions(GetParam().arguments, error));
    EXPECT_FALSE(error.empty());
}

// The rows cover out-of-range values (a port of 65536, a rate of 0 even though 0 is the default,
// an after of -1) and unknown or missing values. They also cover a value given to a flag that
// takes none, and contradictory combinations: refusing and blackholing together, or a stream while
// connections are refused or TCP is off.
const BadCase BadCases[] = {
    {"PortTooLarge", {"--tcp-port", "65536"}},
    {"RateZero", {"--rate", "0"}},
    {"RateNotANumber", {"--rate", "fast"}},
    {"AfterNegative", {"--after", "-1"}},
    {"ThenUnknown", {"--then", "explode"}},
    {"StreamWithoutFile", {"--stream"}},
    {"StreamEmpty", {"--stream="}},
    {"LoopWithValue", {"--loop=yes"}},
    {"RefuseAndBlackhole", {"--refuse", "--blackhole"}},
    {"StreamWhileRefusing", {"--refuse", "--stream", "a.stream"}},
    {"StreamWithoutTcp", {"--no-tcp", "--stream", "a.stream"}},
};
INSTANTIATE_TEST_SUITE_P(Rows, BadTcpOptionsTest, ::testing::ValuesIn(BadCases),
                         pondrel::testing::CaseName{});

} // namespace
} // namespace zqsim
