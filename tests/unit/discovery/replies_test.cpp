/*
 * Tests the reply helpers of discovery with tables of received texts and the results each helper
 * must give: trimming, the instrument-prefix check, the zone comparison, the serial suffix, the
 * normalising of scan replies, the building of scan and query lines, and the reading of a code
 * page. The scan-line tests chain NormaliseScanReply, IsInstrumentReply and ScanLine in the order
 * a received datagram takes. They then check that any line kept carries the sender as item 2 and
 * has a sort key, so that SortLines never meets a line it cannot sort.
 */
#include "discovery/candidate_lines.h"
#include "discovery/replies.h"
#include "tests/support/case_name.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <string_view>

namespace pondrel {
namespace {

using namespace std::literals;

// Q builds the string from the view's length, so the NULs of the "sv" literals reach the helpers;
// a plain u"..." converted to a view would end at its first NUL.
QString Q(std::u16string_view text) {
    return QStringView(text).toString();
}

// Only code units up to 32 at the end are stripped: leading blanks and inner NULs stay, and 0x7F
// and U+3000 are kept.
TEST(TrimReplyTest, RemovesTrailingCodesUpTo32Only) {
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"ZQ85,1.05\n\0"sv, u"ZQ85,1.05"},
        {u"ZQ85,1.05 \t\r\n\x1f"sv, u"ZQ85,1.05"},
        {u"   ", u""},
        {u"\0\0"sv, u""},
        {u"", u""},
        {u" a b ", u" a b"},
        {u"a\0b\0"sv, u"a\0b"sv},
        {u"a\x7f", u"a\x7f"},
        {u"a\u3000", u"a\u3000"},
    };
    for (const auto& [text, trimmed] : cases) {
        // The message prints the untrimmed input, so a failing row shows its control codes.
        EXPECT_EQ(TrimReply(Q(text)), Q(trimmed)) << ::testing::PrintToString(Q(text));
    }
}

// The check is case-sensitive and starts at index 0: a leading blank or tab, a lower-case letter
// or a lone "Z" all fail.
TEST(IsInstrumentReplyTest, WantsZqFromTheFirstCharacter) {
    const std::pair<const char*, bool> cases[] = {
        {"ZQ85,1.05", true}, {"ZQ", true},     {"zq85,1.05", false},
        {"Zq85", false},     {" ZQ85", false}, {"\tZQ85", false},
        {"Z", false},        {"", false},      {"version", false},
    };
    for (const auto& [text, instrument] : cases) {
        EXPECT_EQ(IsInstrumentReply(QString::fromLatin1(text)), instrument) << text;
    }
}

// Only the third dot-separated part is read, as a decimal number that may have leading zeros and
// surrounding blanks. So "a.b.5" and "192.168.5" match zone 5, while a missing, empty, signed or
// non-numeric third part never matches, and a negative zone never matches.
TEST(IsInZoneTest, ComparesTheThirdPart) {
    struct {
        const char* address;
        int zone;
        bool inZone;
    } const cases[] = {
        {"192.168.5.20", 5, true},   {"192.168.6.20", 5, false},
        {"192.168.005.20", 5, true}, {"10.0.255.1", 255, true},
        {"10.0.0.1", 0, true},       {"192.168.5", 5, true},
        {"192.168", 168, false},     {"", 0, false},
        {"192.168.x.20", 0, false},  {"192.168..20", 0, false},
        {"192.168.+5.20", 5, false}, {"192.168.5.20", -5, false},
        {"1 . 2 . 5 . 4", 5, true},  {"a.b.5", 5, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsInZone(QString::fromLatin1(c.address), c.zone), c.inZone)
            << c.address << " zone " << c.zone;
    }
}

// The suffix is an underscore and the last two bytes as four lower-case hex digits; 0x01, 0x2C
// gives "_012c", and the first four bytes play no part.
TEST(SerialSuffixTest, WritesFourLowerCaseHexadecimalDigits) {
    EXPECT_EQ(SerialSuffix({0x0A, 0x52, 0xE7, 0x03, 0x00, 0xA3}), QStringLiteral("_00a3"));
    EXPECT_EQ(SerialSuffix({0x0A, 0x52, 0xE7, 0x03, 0x01, 0x2C}), QStringLiteral("_012c"));
    EXPECT_EQ(SerialSuffix({0, 0, 0, 0, 0xFF, 0xFF}), QStringLiteral("_ffff"));
    EXPECT_EQ(SerialSuffix({0xFF, 0xFF, 0xFF, 0xFF, 0, 0}), QStringLiteral("_0000"));
}

// After trimming, only the exact text "version" becomes the old-model reply "ZQ40\tOldModel";
// another case, a leading blank or extra words leave the text as it is.
TEST(NormaliseScanReplyTest, TrimsAndTakesTheEchoedRequestAsAnOldModel) {
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"version", u"ZQ40\tOldModel"},
        {u"version\r\n\0"sv, u"ZQ40\tOldModel"},
        {u"Version", u"Version"},
        {u" version", u" version"},
        {u"version x", u"version x"},
        {u"ZQ85,2.10\n\0"sv, u"ZQ85,2.10"},
        {u" \t\r\n", u""},
        {u"", u""},
    };
    for (const auto& [received, normalised] : cases) {
        EXPECT_EQ(NormaliseScanReply(Q(received)), Q(normalised))
            << ::testing::PrintToString(Q(received));
    }
}

// line is the whole expected line, or empty where the reply must be dropped.
struct ScanCase {
    const char* name;
    std::u16string_view received;
    const char* sender;
    const char* suffix;
    const char* line;
};

class ScanLineTest : public ::testing::TestWithParam<ScanCase> {};

// The way of one datagram that passed the family test, from its text to its line.
TEST_P(ScanLineTest, MakesTheLineOfAReply) {
    const ScanCase& c = GetParam();
    const QString reply = NormaliseScanReply(Q(c.received));
    // ScanLine only receives replies that passed the family test, so each row must pass it first.
    ASSERT_TRUE(IsInstrumentReply(reply));
    const QString line =
        ScanLine(reply, QString::fromLatin1(c.sender), QString::fromLatin1(c.suffix));
    EXPECT_EQ(line, QString::fromLatin1(c.line));
    if (!line.isEmpty()) {
        // Item 2 is the column of the sender, and the sort relies on it.
        EXPECT_EQ(GetItem(line, 2), QString::fromLatin1(c.sender));
        EXPECT_TRUE(HasSortKey(line));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ScanLineTest,
    ::testing::Values(
        ScanCase{"Comma", u"ZQ85,2.10", "192.168.0.21", "_012c",
                 "2.10       ZQ85_012c   192.168.0.21"},
        ScanCase{"EchoedRequest", u"version", "192.168.0.22", "_00a3",
                 "OldModel   ZQ40_00a3   192.168.0.22"},
        ScanCase{"LineFeedAndNulAfter", u"ZQ85,2.10\n\0"sv, "192.168.0.21", "_012c",
                 "2.10       ZQ85_012c   192.168.0.21"},
        ScanCase{"Tab", u"ZQ85\t2.10", "192.168.0.21", "_012c",
                 "2.10       ZQ85_012c   192.168.0.21"},
        ScanCase{"Blank", u"ZQ85 2.10", "192.168.0.21", "_012c",
                 "2.10       ZQ85_012c   192.168.0.21"},
        ScanCase{"CommaWithBlanks", u"ZQ85 , 2.10", "192.168.0.21", "_012c",
                 "2.10       ZQ85_012c   192.168.0.21"},
        ScanCase{"FurtherItemsUnused", u"ZQ85,2.10,extra more", "10.0.0.1", "_0001",
                 "2.10       ZQ85_0001   10.0.0.1"},
        ScanCase{"QuotedVersionWithoutBlank", u"ZQ85,\"2.10\"", "10.0.0.1", "_0001",
                 "2.10       ZQ85_0001   10.0.0.1"},
        ScanCase{"LongTag", u"ZQ85EXTENDED,2.10", "10.0.0.1", "_0001",
                 "2.10       ZQ85EXTENDED_0001 10.0.0.1"},
        ScanCase{"QuotesInsideUnquotedItemsArePlain", u"ZQ\"85 x\",2.10", "10.0.0.1", "_0001",
                 "x\"         ZQ\"85_0001  10.0.0.1"},
        // Replies whose line would not cut into three items are dropped, so the sort
        // of the scan cannot fail on them.
        ScanCase{"TagAlone", u"ZQ85", "10.0.0.1", "_0001", ""},
        ScanCase{"TagAndComma", u"ZQ85,", "10.0.0.1", "_0001", ""},
        ScanCase{"TagTwoCommasVersion", u"ZQ85,,2.10", "10.0.0.1", "_0001", ""},
        ScanCase{"QuotedEmptyVersion", u"ZQ85,\"\"", "10.0.0.1", "_0001", ""},
        ScanCase{"QuotedVersionWithBlank", u"ZQ85,\"2 10\"", "10.0.0.1", "_0001", ""},
        ScanCase{"QuotedVersionWithComma", u"ZQ85,\"2,10\"", "10.0.0.1", "_0001", ""},
        ScanCase{"VersionBeginningWithAQuote", u"ZQ85,\"\"\"2.10\"", "10.0.0.1", "_0001", ""},
        // Three items, but the quotes moved the columns: the third is no address.
        ScanCase{"QuotedVersionMovesTheColumns", u"ZQ85,\"1 0192.168.0.215,\"\"\"\t\"", "10.0.0.1",
                 "_0001", ""},
        ScanCase{"QuotedVersionJoinsTheTag", u"ZQ\"85,\"\"\"a\"", "10.0.0.1", "_0001", ""},
        ScanCase{"SenderWithoutFourParts", u"ZQ85,2.10", "10.0.1", "_0001", ""},
        ScanCase{"NoSender", u"ZQ85,2.10", "", "_0001", ""}),
    pondrel::testing::CaseName{});

// The assertion pins down that exactly five of these replies survive; the lower-case "zq85" fails
// the family test, and the others that give no line are dropped by ScanLine.
TEST(ScanLineTest, EveryListedLineSorts) {
    // A scan's replies, hostile ones among them, through the steps of the collection.
    const std::u16string_view received[] = {
        u"ZQ85,2.10",    u"ZQ85,,2.10",      u"ZQ85",
        u"version",      u"ZQ85,\"\"",       u"ZQ40 1.0\0 x"sv,
        u"ZQ85,\"a b\"", u"ZQ85 , 3.00\r\n", u"zq85,1.0",
        u"ZQ,\x01\x02",  u"ZQ\xFFFD,\xFFFD",
    };
    QStringList lines;
    int sender = 0;
    for (const auto text : received) {
        const QString reply = NormaliseScanReply(Q(text));
        if (!IsInstrumentReply(reply)) {
            continue;
        }
        const QString line =
            ScanLine(reply, QStringLiteral("10.0.%1.%2").arg(sender % 3).arg(sender),
                     QStringLiteral("_0001"));
        // Only replies that passed the family test use a sender number, so each listed line has
        // its own four-part address.
        ++sender;
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    ASSERT_EQ(lines.size(), 5);
    // SortLines must not throw on any line that ScanLine let through.
    EXPECT_NO_THROW(SortLines(lines));
}

struct QueryCase {
    const char* name;
    std::u16string_view reply;
    const char* sender;
    // queried is the address as typed; sender stays empty where nothing came back.
    const char* queried;
    const char* suffix;
    const char* line;
};

class QueryLineTest : public ::testing::TestWithParam<QueryCase> {};

// When nothing came back, or the reply is not an instrument's, the line names the old model at the
// queried address, kept as typed, trailing blank included. When an instrument answered, the sender
// is listed instead, for example the answering host for a typed broadcast. An empty address, or
// one containing a blank, comma or quotes, gives no line.
TEST_P(QueryLineTest, MakesTheLineOfTheQueriedAddress) {
    const QueryCase& c = GetParam();
    const QString line = QueryLine(Q(c.reply), QString::fromLatin1(c.sender),
                                   QString::fromLatin1(c.queried), QString::fromLatin1(c.suffix));
    EXPECT_EQ(line, QString::fromLatin1(c.line));
    if (!line.isEmpty()) {
        // Each kept line must still have an item in the address column.
        EXPECT_FALSE(GetItem(line, 2).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, QueryLineTest,
    ::testing::Values(
        QueryCase{"Zq85WithArp", u"ZQ85,1.05", "192.168.0.21", "192.168.0.21", "_00a3",
                  "1.05       ZQ85_00a3   192.168.0.21"},
        QueryCase{"Zq85WithoutArp", u"ZQ85,1.05", "192.168.0.21", "192.168.0.21", "_xxxx",
                  "1.05       ZQ85_xxxx   192.168.0.21"},
        QueryCase{"TrailingBlanksAndNul", u"ZQ85,1.05\r\n\0"sv, "192.168.0.21", "192.168.0.21",
                  "_00a3", "1.05       ZQ85_00a3   192.168.0.21"},
        QueryCase{"EchoedRequestIsOldModel", u"version", "192.168.0.30", "192.168.0.30", "_xxxx",
                  "OldModel   ZQ40_xxxx   192.168.0.30"},
        QueryCase{"LowerCaseTagIsOldModel", u"zq85,1.05", "192.168.0.30", "192.168.0.30", "_xxxx",
                  "OldModel   ZQ40_xxxx   192.168.0.30"},
        QueryCase{"NothingCame", u"", "", "10.1.2.3", "_xxxx", "OldModel   ZQ40_xxxx   10.1.2.3"},
        QueryCase{"NothingCameArpAnswered", u"", "", "10.1.2.3", "_0102",
                  "OldModel   ZQ40_0102   10.1.2.3"},
        QueryCase{"BroadcastTypedSenderListed", u"ZQ85,1.05", "192.168.0.21", "192.168.0.255",
                  "_xxxx", "1.05       ZQ85_xxxx   192.168.0.21"},
        QueryCase{"NameTypedNothingCame", u"", "", "instrument.local", "_xxxx",
                  "OldModel   ZQ40_xxxx   instrument.local"},
        QueryCase{"TrailingBlankInTheTypedAddress", u"", "", "10.1.2.3 ", "_xxxx",
                  "OldModel   ZQ40_xxxx   10.1.2.3 "},
        QueryCase{"TagAlone", u"ZQ85", "192.168.0.21", "192.168.0.21", "_00a3", ""},
        QueryCase{"TagAndBlanks", u"ZQ85 \r\n", "192.168.0.21", "192.168.0.21", "_00a3", ""},
        QueryCase{"TagTwoCommasVersion", u"ZQ85,,1.05", "192.168.0.21", "192.168.0.21", "_00a3",
                  ""},
        QueryCase{"QuotedVersionWithBlank", u"ZQ85,\"1 05\"", "192.168.0.21", "192.168.0.21",
                  "_00a3", ""},
        QueryCase{"EmptyFieldNothingCame", u"", "", "", "_xxxx", ""},
        QueryCase{"TypedAddressWithABlankInside", u"", "", "10.1.2.3 x", "_xxxx", ""},
        QueryCase{"TypedAddressOfAComma", u"", "", ",", "_xxxx", ""},
        QueryCase{"TypedAddressOfTwoQuotes", u"", "", "\"\"", "_xxxx", ""},
        QueryCase{"QuotedEmptyVersion", u"ZQ85,\"\"\"\"\"\"", "192.168.0.21", "192.168.0.21",
                  "_00a3", ""},
        QueryCase{"QuotedVersionMovesTheColumns", u"ZQ85,\"1 0192.168.0.215,\"\"\"\t\"",
                  "192.168.0.21", "192.168.0.21", "_00a3", ""}),
    pondrel::testing::CaseName{});

struct CodePageCase {
    const char* name;
    std::u16string_view reply;
    // The expected value is the 16-bit code page.
    std::uint16_t codePage;
};

class ReadCodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(ReadCodePageTest, ReadsADecimalNumber) {
    EXPECT_EQ(ReadCodePage(Q(GetParam().reply)), GetParam().codePage);
}

// Optional leading spaces and a sign are accepted, and trailing codes up to 32 are trimmed. The
// number must fit a 32-bit int and keeps its low 16 bits: 65537 gives 1, -1 gives 65535,
// 2147483647 gives 65535, and -2147483647 (0x80000001) gives 1. Anything outside the int range, or
// any other character, a leading tab included, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReadCodePageTest,
    ::testing::Values(
        CodePageCase{"Plain", u"936", 936}, CodePageCase{"CrLf", u"949\r\n", 949},
        CodePageCase{"TrailingNul", u"932\0"sv, 932}, CodePageCase{"LeadingSpaces", u"   936", 936},
        CodePageCase{"Plus", u"+936", 936},
        CodePageCase{"LeadingZeros", u"000000000000000000000000936", 936},
        CodePageCase{"Zero", u"0", 0}, CodePageCase{"Low16Bits", u"65537", 1},
        CodePageCase{"Exactly65536", u"65536", 0}, CodePageCase{"MinusOne", u"-1", 65535},
        CodePageCase{"LargestInt", u"2147483647", 65535},
        CodePageCase{"NearlySmallestInt", u"-2147483647", 1},
        CodePageCase{"SmallestInt", u"-2147483648", 0},
        CodePageCase{"AboveTheRange", u"2147483648", 0},
        CodePageCase{"BelowTheRange", u"-2147483649", 0},
        CodePageCase{"FarAboveTheRange", u"99999999999999999999999999999999", 0},
        CodePageCase{"Empty", u"", 0}, CodePageCase{"BlanksOnly", u" \r\n", 0},
        CodePageCase{"SignAlone", u"-", 0}, CodePageCase{"SpaceAfterSign", u"- 1", 0},
        CodePageCase{"Text", u"codepage", 0}, CodePageCase{"TrailingText", u"936abc", 0},
        CodePageCase{"BlankInside", u"9 36", 0}, CodePageCase{"LeadingTab", u"\t936", 0},
        CodePageCase{"NulInside",
                     u"936\0"
                     u"1"sv,
                     0},
        CodePageCase{"Hexadecimal", u"0x3A8", 0}, CodePageCase{"PascalHexadecimal", u"$3A8", 0},
        CodePageCase{"Decimals", u"936.0", 0}, CodePageCase{"FullWidthDigits", u"９３６", 0}),
    pondrel::testing::CaseName{});

TEST(ReadCodePageTest, TakesADatagramOfDigits) {
    // 65507 characters, the largest UDP payload over IPv4: all nines overflow and give 0.
    EXPECT_EQ(ReadCodePage(QString(65507, QLatin1Char('9'))), 0);
    // Leading zeros never overflow, so 65504 zeros followed by "949" still read as 949.
    EXPECT_EQ(ReadCodePage(QString(65504, QLatin1Char('0')) + QStringLiteral("949")), 949);
}

} // namespace
} // namespace pondrel
