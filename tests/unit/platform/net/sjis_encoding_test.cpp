/*
 * Each test gets its own SjisEncoding from the fixture and checks both directions. GetBytes turns
 * a QString into code page 932 bytes and writes '?' for any character the code page cannot hold.
 * GetString decodes any byte sequence and puts U+FFFD where bytes form no character. The helpers
 * build expected values from views, so rows can carry embedded NULs.
 */
#include "platform/net/sjis_encoding.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <random>
#include <string_view>

namespace pondrel {
namespace {

using namespace std::literals;

QByteArray Bytes(std::string_view bytes) {
    // Built from pointer and size, not from a C string, so a NUL inside the view (as in "A\0B"sv)
    // is kept and does not end the array.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString Q(std::u16string_view text) {
    // Converts the whole view with its length, so embedded NULs survive here too.
    return QStringView(text).toString();
}

class SjisEncodingTest : public ::testing::Test {
protected:
    SjisEncoding sjis;
};

TEST_F(SjisEncodingTest, EncodesTheRequestsWithNothingAdded) {
    EXPECT_EQ(sjis.GetBytes(QStringLiteral("version")), Bytes("version"));
    EXPECT_EQ(sjis.GetBytes(QStringLiteral("codepage")), Bytes("codepage"));
    // An empty QString gives an empty array: no terminator or prefix is added.
    EXPECT_EQ(sjis.GetBytes(QString()), QByteArray());
}

TEST_F(SjisEncodingTest, EncodesJapaneseAsDoubleBytes) {
    EXPECT_EQ(sjis.GetBytes(Q(u"接続")), Bytes("\x90\xDA\x91\xB1"));
    EXPECT_EQ(sjis.GetBytes(Q(u"ｱ")), Bytes("\xB1"));
}

TEST_F(SjisEncodingTest, WritesAQuestionMarkForWhatCodePage932CannotHold) {
    EXPECT_EQ(sjis.GetBytes(Q(u"a\u00E9b")), Bytes("a?b"));
    // U+1F600 lies outside the BMP and is two UTF-16 units, yet it yields a single '?', not one
    // per unit.
    EXPECT_EQ(sjis.GetBytes(Q(u"a\U0001F600b")), Bytes("a?b"));
}

TEST_F(SjisEncodingTest, DecodesEveryByteSequence) {
    const struct {
        const char* name;
        std::string_view bytes;
        std::u16string_view text;
    } cases[] = {
        {"Ascii", "ZQ85,1.05", u"ZQ85,1.05"},
        {"DoubleBytes", "\x90\xDA\x91\xB1", u"接続"},
        {"HalfWidthKatakana", "\xB1\xB2", u"ｱｲ"},
        {"NecSpecial", "\x87\x40", u"①"},
        {"NulKept", "A\0B"sv, u"A\0B"sv},
        {"NulOnly", "\0\0"sv, u"\0\0"sv},
        {"UnusedLeadBytes", "\xFD\xFE\xFF", u"\uFFFD\uFFFD\uFFFD"},
        {"BadTrailByteKeptAfterTheReplacement", "\x81\x20x", u"\uFFFD x"},
        {"HalfADoubleByteAtTheEnd", "ZQ\x82", u"ZQ\uFFFD"},
        {"LoneLeadByteOnly", "\x9F", u"\uFFFD"},
        {"UndefinedSingleBytes", "\x80\xA0", u"\uFFFD\uFFFD"},
        {"Empty", "", u""},
    };
    for (const auto& c : cases) {
        // The row's name is streamed so that a failing case can be identified.
        EXPECT_EQ(sjis.GetString(Bytes(c.bytes)), Q(c.text)) << c.name;
    }
}

TEST_F(SjisEncodingTest, DecodesALargestDatagramOfRandomBytes) {
    // The fixed seed makes the bytes the same on every run, so a failure can be reproduced.
    std::mt19937 random(932);
    // 65507 is the largest UDP payload over IPv4 (65535 less 20 header bytes for IP and 8 for
    // UDP), the most one datagram can bring.
    QByteArray bytes(65507, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random());
    }
    const QString text = sjis.GetString(bytes);
    // Each character takes at least one byte; nothing is lost to a failure.
    EXPECT_GT(text.size(), 0);
    EXPECT_LE(text.size(), bytes.size());
}

TEST_F(SjisEncodingTest, EncodingThenDecodingGivesTheText) {
    const QString text = Q(u"IPアドレスを指定してください 1.05,ZQ85\t");
    // The round trip holds only because every character here is in code page 932; one written as
    // '?' would come back as '?'.
    EXPECT_EQ(sjis.GetString(sjis.GetBytes(text)), text);
}

} // namespace
} // namespace pondrel
