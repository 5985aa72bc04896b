/*
 * Checks that each prebuilt outgoing message matches a hand-written wire image. Hex parses a
 * space-separated hex string into a fixed-size OutgoingMessage, and the parameterized test
 * compares that with the builder's result byte for byte. Each row pairs a builder call with the
 * image it must produce, and CaseName turns the row's name into the test's name.
 */
#include "link/messages.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <sstream>

namespace pondrel {
namespace {

// Fills every byte of the fixed-size message in order. A token above FF keeps only its low eight
// bits, tokens beyond the message size are ignored, and if the text runs out early the remaining
// bytes stay zero.
OutgoingMessage Hex(const char* text) {
    OutgoingMessage bytes{};
    std::istringstream in(text);
    for (auto& b : bytes) {
        // Reset for each byte so that a failed extraction past the end of the text leaves a zero
        // rather than the previous byte.
        unsigned value = 0;
        in >> std::hex >> value;
        b = static_cast<std::uint8_t>(value);
    }
    return bytes;
}

struct MessageCase {
    const char* name;
    OutgoingMessage built;
    const char* expected;
};

class OutgoingMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(OutgoingMessageTest, MatchesTheWireBytes) {
    // Both sides are whole OutgoingMessage values, so a wrong byte anywhere, including the
    // trailing zeros, fails the row.
    EXPECT_EQ(GetParam().built, Hex(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, OutgoingMessageTest,
    ::testing::Values(
        MessageCase{"KeepAlive", BuildKeepAlive(),
                    "4C 43 44 53 00 0C 00 00 10 07 00 00 00 00 00 00 00 00 00 00"},
        MessageCase{"SetupReplyPlain",
                    BuildSetupReply(MonochromeSwitch::Absent, TimeoutSwitch::Enabled),
                    "4C 43 44 53 00 0C 00 00 10 00 00 00 00 00 00 00 00 00 00 00"},
        MessageCase{"SetupReplyMonochromeNoTimeout",
                    BuildSetupReply(MonochromeSwitch::Present, TimeoutSwitch::Disabled),
                    "4C 43 44 53 00 0C 00 00 10 00 FF FF 00 00 00 00 FF FF FF FF"},
        MessageCase{"SetupReplyNoTimeoutOnly",
                    BuildSetupReply(MonochromeSwitch::Absent, TimeoutSwitch::Disabled),
                    "4C 43 44 53 00 0C 00 00 10 00 00 00 00 00 00 00 FF FF FF FF"},
        MessageCase{"SetupReplyMonochromeOnly",
                    BuildSetupReply(MonochromeSwitch::Present, TimeoutSwitch::Enabled),
                    "4C 43 44 53 00 0C 00 00 10 00 FF FF 00 00 00 00 00 00 00 00"},
        MessageCase{"Touch", BuildTouch(100, 50),
                    "4C 43 44 53 00 0C 00 00 10 02 00 64 00 32 00 00 00 00 00 00"},
        // Client coordinates beyond 16 bits keep their low 16 bits.
        MessageCase{"TouchLow16Bits", BuildTouch(0x10064, -1),
                    "4C 43 44 53 00 0C 00 00 10 02 00 64 FF FF 00 00 00 00 00 00"}),
    pondrel::testing::CaseName{});

} // namespace
} // namespace pondrel
