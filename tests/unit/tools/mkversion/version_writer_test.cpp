/*
 * Checks the version-resource writer from both ends. Malformed description text must be refused
 * with an error that names a line, and one text node must serialize to an exact byte sequence. A
 * node too long for its length field must be refused, and UTF-8 must become UTF-16 with surrogate
 * pairs while overlong and surrogate encodings are refused.
 */
#include "tests/support/case_name.h"
#include "tools/mkversion/version_writer.h"

#include <gtest/gtest.h>

namespace pondrel {
namespace {

struct BadDescription {
    const char* name;
    const char* text;
};

// Each row is a description that ParseVersionDescription must refuse, each broken in one way.
// Among them are a version of three parts and one with a part of 65536, which is past what 16 bits
// hold.
const BadDescription BadDescriptions[] = {
    {"KeyBeforeSection", "ProductName = x\n"},
    {"UnknownSection", "[other]\n"},
    {"UnclosedSection", "[fixed\n"},
    {"ShortVersion", "[fixed]\nfile-version = 2.2.0\n"},
    {"VersionPartTooLarge", "[fixed]\nfile-version = 2.2.0.65536\n"},
    {"EntryWithoutCodePage", "[translation]\nentry = 0x0411\n"},
    {"MissingEquals", "[strings 041103A4]\nProductName\n"},
    {"MalformedUtf8", "[strings 041103A4]\nProductName = \xE6\x97\n"},
    {"UnnamedTable", "[strings ]\n"},
};

class BadDescriptionTest : public ::testing::TestWithParam<BadDescription> {};

TEST_P(BadDescriptionTest, IsRejectedWithItsLine) {
    std::string error;
    EXPECT_FALSE(ParseVersionDescription(GetParam().text, error));
    EXPECT_NE(error.find("line "), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Rows, BadDescriptionTest, ::testing::ValuesIn(BadDescriptions),
                         testing::CaseName{});

TEST(VersionWriterTest, LayoutOfAStringNode) {
    // Header, "A" with its zero, padding to 4, then "xy" with its zero: 6 + 4 + 2 + 6 = 18 bytes.
    const auto bytes = SerializeVersionNode(TextNode(u"A", u"xy"));
    ASSERT_TRUE(bytes);
    // The first two bytes give the node's total length, 18, low byte first.
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{18, 0, 3, 0, 1, 0, 'A', 0, 0, 0, 0, 0, 'x', 0, 'y',
                                                 0, 0, 0}));
}

TEST(VersionWriterTest, NodeLongerThanItsLengthFieldIsRefused) {
    // The 0x10000 bytes of data alone exceed 65535, the most a 16-bit length can hold.
    VersionNode big{u"Big", 0, std::vector<std::uint8_t>(0x10000), 0, {}};
    EXPECT_FALSE(SerializeVersionNode(big));
}

TEST(VersionWriterTest, Utf8BecomesUtf16WithSurrogates) {
    EXPECT_EQ(Utf8ToUtf16("電子\xF0\x9F\x98\x80"), std::u16string(u"電子\U0001F600"));
    EXPECT_FALSE(Utf8ToUtf16("\xC0\x80"));     // overlong
    EXPECT_FALSE(Utf8ToUtf16("\xED\xA0\x80")); // a surrogate
}

} // namespace
} // namespace pondrel
