/*
 * Tests how candidate lines are built, split, keyed and ordered. FormatLine pads version, tag and
 * address into columns, and SplitDelimited or SplitCommaText cut text back into items, so GetItem
 * and LineSortKey can read lines that FormatLine made. LineSortKey turns a line into a number
 * built from the version's first character and the address's last two parts. CompareLines and
 * SortLines order lists by that number. A line with no key makes LineSortKey throw LineKeyError,
 * and then SortLines fails as a whole without changing the list.
 */
#include "discovery/candidate_lines.h"
#include "tests/support/case_name.h"
#include "tests/support/qstring_printer.h"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace pondrel {
namespace {

using namespace std::literals;

// The QString takes the view's full length, so an embedded NUL is kept and the splitting rules
// that stop at NUL are what get tested.
QString Q(std::u16string_view text) {
    return QStringView(text).toString();
}

QStringList Items(std::initializer_list<std::u16string_view> items) {
    QStringList list;
    for (const auto item : items) {
        list.append(Q(item));
    }
    return list;
}

// The two lines of the example: ten and eleven columns, each followed by one blank.
const QString Line105 = QStringLiteral("1.05       ZQ85_00a3   192.168.0.21");
// The version column is ten characters plus a blank (11) and the tag column eleven plus a blank
// (12), so "OldModel" gets three blanks and "ZQ40_xxxx" three.
const QString LineOld = QStringLiteral("OldModel   ZQ40_xxxx   10.1.2.3");

TEST(FormatLineTest, WritesTheColumnsAtTheirWidths) {
    EXPECT_EQ(FormatLine(QStringLiteral("192.168.0.21"), QStringLiteral("1.05"),
                         QStringLiteral("ZQ85_00a3")),
              Line105);
    // 11 + 12 + 12 characters of address make 35. With all three texts empty the line is 11 + 12 =
    // 23 blanks.
    EXPECT_EQ(Line105.size(), 35);
    EXPECT_EQ(FormatLine(QStringLiteral("10.1.2.3"), QStringLiteral("OldModel"),
                         QStringLiteral("ZQ40_xxxx")),
              LineOld);
    EXPECT_EQ(FormatLine(QString(), QString(), QString()), QString(23, QLatin1Char(' ')));
}

// A text longer than its column is written whole and followed by a single blank, which shifts the
// later columns right. Splitting still recovers all three items.
TEST(FormatLineTest, WritesALongerTextWholeAndPushesTheRest) {
    const QString line = FormatLine(QStringLiteral("10.0.0.1"), QStringLiteral("12.34.56-beta"),
                                    QStringLiteral("ZQ85_LONGTAG0a3"));
    EXPECT_EQ(line, QStringLiteral("12.34.56-beta ZQ85_LONGTAG0a3 10.0.0.1"));
    EXPECT_EQ(SplitCommaText(line), Items({u"12.34.56-beta", u"ZQ85_LONGTAG0a3", u"10.0.0.1"}));
}

TEST(FormatLineTest, CountsUtf16CodeUnits) {
    // One character outside the basic plane takes two of the ten columns.
    const QString version = QString::fromUtf16(u"\U0001F600");
    // The emoji is two UTF-16 code units, padded with eight blanks and followed by one, so the tag
    // starts at index 11. If code points were counted it would start at 10.
    const QString line =
        FormatLine(QStringLiteral("1.2.3.4"), version, QStringLiteral("ZQ85_0001"));
    EXPECT_EQ(line.indexOf(QStringLiteral("ZQ85")), 11);
}

struct SplitCase {
    const char* name;
    std::u16string_view text;
    char16_t delimiter;
    std::vector<std::u16string_view> items;
};

class SplitDelimitedTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDelimitedTest, CutsTheTextIntoItems) {
    const SplitCase& c = GetParam();
    QStringList expected;
    for (const auto item : c.items) {
        expected.append(Q(item));
    }
    EXPECT_EQ(SplitDelimited(Q(c.text), QChar(c.delimiter)), expected);
}

// Blanks are characters up to 0x20, while 0x7F and U+3000 are not. A run of blanks separates
// items, and a delimiter with blanks around it counts once. Two delimiters enclose an empty item,
// and a final delimiter adds an empty item unless blanks follow it ("a, " gives only "a"). A
// leading quote keeps blanks and delimiters until the closing quote, a doubled quote stands for
// one, an unclosed quote runs to the end, and text after a closing quote starts a new item. A
// quote inside an item is plain. The text ends at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitDelimitedTest,
    ::testing::Values(
        SplitCase{"Empty", u"", u',', {}}, SplitCase{"BlanksOnly", u" \t\r\n\x01\x1f ", u',', {}},
        SplitCase{"OneItem", u"ZQ85", u',', {u"ZQ85"}},
        SplitCase{"Reply", u"ZQ85,1.05", u',', {u"ZQ85", u"1.05"}},
        SplitCase{"TabSeparates", u"ZQ85\t1.05", u',', {u"ZQ85", u"1.05"}},
        SplitCase{"BlankSeparates", u"ZQ85 1.05", u',', {u"ZQ85", u"1.05"}},
        SplitCase{"DelimiterWithBlanksCountsOnce", u"ZQ85 , 1.05", u',', {u"ZQ85", u"1.05"}},
        SplitCase{"BlanksAtBothEndsGiveNoItem", u"  a  b \r\n", u',', {u"a", u"b"}},
        SplitCase{"LineOfColumns",
                  u"1.05       ZQ85_00a3   192.168.0.21",
                  u',',
                  {u"1.05", u"ZQ85_00a3", u"192.168.0.21"}},
        SplitCase{"TwoDelimitersEncloseAnEmptyItem", u"a,,b", u',', {u"a", u"", u"b"}},
        SplitCase{"OnlyBlanksBetweenDelimiters", u"a, \t ,b", u',', {u"a", u"", u"b"}},
        SplitCase{"DelimiterAtTheStart", u",a", u',', {u"", u"a"}},
        SplitCase{"BlankThenDelimiterAtTheStart", u" ,a", u',', {u"", u"a"}},
        SplitCase{"DelimiterAtTheVeryEnd", u"a,", u',', {u"a", u""}},
        SplitCase{"BlankBeforeTheLastDelimiter", u"a ,", u',', {u"a", u""}},
        SplitCase{"BlankAfterTheLastDelimiter", u"a, ", u',', {u"a"}},
        SplitCase{"DelimiterAlone", u",", u',', {u"", u""}},
        SplitCase{"TwoDelimitersAlone", u",,", u',', {u"", u"", u""}},
        SplitCase{"TagTwoCommasVersion", u"ZQ85,,1.05", u',', {u"ZQ85", u"", u"1.05"}},
        SplitCase{"QuotedItemKeepsBlanksAndDelimiters", u"\"a b,c\",d", u',', {u"a b,c", u"d"}},
        SplitCase{"DoubledQuoteStandsForOne", u"\"a\"\"b\"", u',', {u"a\"b"}},
        SplitCase{"QuotedEmpty", u"\"\",x", u',', {u"", u"x"}},
        SplitCase{"QuoteUnclosedRunsToTheEnd", u"\"a, b", u',', {u"a, b"}},
        SplitCase{"DoubledQuoteAtTheEndOfAnUnclosedItem", u"\"a\"\"", u',', {u"a\""}},
        SplitCase{"AfterTheClosingQuoteANewItem", u"\"ab\"cd,e", u',', {u"ab", u"cd", u"e"}},
        SplitCase{"BlankAfterTheClosingQuote", u"\"ab\" ,e", u',', {u"ab", u"e"}},
        SplitCase{"QuoteInsideAnUnquotedItemIsPlain", u"a\"b c", u',', {u"a\"b", u"c"}},
        SplitCase{"TextEndsAtTheFirstNul", u"a\0b,c"sv, u',', {u"a"}},
        SplitCase{"NulFirst", u"\0a"sv, u',', {}},
        SplitCase{"NulInsideQuotes", u"\"a\0b\""sv, u',', {u"a"}},
        SplitCase{"DelimiterLastBeforeTheNul", u"a,\0b"sv, u',', {u"a", u""}},
        SplitCase{"DeleteIsNoBlank", u"a\x7f b", u',', {u"a\x7f", u"b"}},
        SplitCase{"IdeographicSpaceIsNoBlank", u"a\u3000b", u',', {u"a\u3000b"}},
        SplitCase{"Japanese", u"接続,先", u',', {u"接続", u"先"}},
        SplitCase{"AddressParts", u"192.168.0.21", u'.', {u"192", u"168", u"0", u"21"}},
        SplitCase{"AddressWithEmptyPart", u"1..2", u'.', {u"1", u"", u"2"}},
        SplitCase{"AddressEndingInAFullStop", u"1.2.3.", u'.', {u"1", u"2", u"3", u""}},
        SplitCase{"CommaIsPlainForTheFullStop", u"1,2.3", u'.', {u"1,2", u"3"}},
        SplitCase{"QuotedAddressPart", u"\"1.2\".3", u'.', {u"1.2", u"3"}}),
    pondrel::testing::CaseName{});

TEST(SplitDelimitedTest, TakesADatagramOfDelimitersOnly) {
    // 65507 commas, the largest UDP payload over IPv4, must give 65508 empty items: n delimiters
    // always give n + 1 items.
    const QString text(65507, QLatin1Char(','));
    const QStringList items = SplitCommaText(text);
    ASSERT_EQ(items.size(), 65508);
    EXPECT_TRUE(items.first().isEmpty());
    EXPECT_TRUE(items.last().isEmpty());
}

struct ItemCase {
    const char* name;
    QString line;
    QString item0, item1, item2;
};

class GetItemTest : public ::testing::TestWithParam<ItemCase> {};

// An index outside 0 to 2, or a line that does not split into exactly three items, gives an empty
// QString.
TEST_P(GetItemTest, GivesTheItemsOfAWellFormedLineOnly) {
    const ItemCase& c = GetParam();
    EXPECT_EQ(GetItem(c.line, 0), c.item0);
    EXPECT_EQ(GetItem(c.line, 1), c.item1);
    EXPECT_EQ(GetItem(c.line, 2), c.item2);
    EXPECT_EQ(GetItem(c.line, -1), QString());
    EXPECT_EQ(GetItem(c.line, 3), QString());
}

// With an empty version, FormatLine's leading blanks produce no item, so the line splits into only
// two items and all three reads are empty.
INSTANTIATE_TEST_SUITE_P(
    Lines, GetItemTest,
    ::testing::Values(
        ItemCase{"WellFormed", Line105, QStringLiteral("1.05"), QStringLiteral("ZQ85_00a3"),
                 QStringLiteral("192.168.0.21")},
        ItemCase{"Empty", QString(), {}, {}, {}},
        ItemCase{"EmptyVersion",
                 FormatLine(QStringLiteral("1.2.3.4"), {}, QStringLiteral("ZQ85_0001")),
                 {},
                 {},
                 {}},
        ItemCase{"FourItems", QStringLiteral("1.05 beta ZQ85_0001 1.2.3.4"), {}, {}, {}},
        // No case folding: the items come back as they stand.
        ItemCase{"KeepsCase", QStringLiteral("v1 zq85_ABCD Host"), QStringLiteral("v1"),
                 QStringLiteral("zq85_ABCD"), QStringLiteral("Host")}),
    pondrel::testing::CaseName{});

TEST(LineSortKeyTest, ComputesTheKeysOfTheExamples) {
    const QString old7 = QStringLiteral("OldModel   ZQ40_xxxx   192.168.0.7");
    EXPECT_DOUBLE_EQ(LineSortKey(Line105), 49.021);
    EXPECT_DOUBLE_EQ(LineSortKey(old7), 79.007);
    EXPECT_DOUBLE_EQ(LineSortKey(LineOld), 79.003002);
    // Bit for bit the sum in its order: third part first, then the character.
    EXPECT_EQ(LineSortKey(LineOld), (2 * 0.000001 + 3 * 0.001) + 79);
    EXPECT_EQ(LineSortKey(Line105), (0 * 0.000001 + 21 * 0.001) + 49);
    // Here the other order, 49 + 0.001 + 0.000001, would end one bit lower.
    EXPECT_EQ(LineSortKey(QStringLiteral("1.05 ZQ85_00a3 10.0.1.1")), 49.001001);
}

TEST(LineSortKeyTest, TakesItemTwoOfALongerLine) {
    // Unlike GetItem, LineSortKey accepts four items and reads index 2 as the address: '1' is 49,
    // plus 4 × 0.001 and 3 × 0.000001, giving 49.004003.
    EXPECT_DOUBLE_EQ(LineSortKey(QStringLiteral("1.05 beta 10.0.3.4 ZQ85")), 49.004003);
}

struct KeyErrorCase {
    const char* name;
    QString line;
};

class LineKeyErrorTest : public ::testing::TestWithParam<KeyErrorCase> {};

// HasSortKey must be false exactly where LineSortKey throws.
TEST_P(LineKeyErrorTest, GivesNoKey) {
    EXPECT_THROW(LineSortKey(GetParam().line), LineKeyError);
    EXPECT_FALSE(HasSortKey(GetParam().line));
}

// There is no key when a line has fewer than three items (an empty version drops an item), or when
// the address does not have four parts with plain decimal digits in its third and fourth parts:
// signs, hexadecimal, letters and empty parts all fail.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineKeyErrorTest,
    ::testing::Values(
        KeyErrorCase{"Empty", QString()}, KeyErrorCase{"BlanksOnly", QStringLiteral("   ")},
        KeyErrorCase{"TwoItems", QStringLiteral("1.05 ZQ85_00a3")},
        KeyErrorCase{"EmptyVersion", QStringLiteral("           ZQ85_00a3   192.168.0.21")},
        KeyErrorCase{"ThreeParts", QStringLiteral("1.05 ZQ85_00a3 192.168.21")},
        KeyErrorCase{"FourthPartNoNumber", QStringLiteral("1.05 ZQ85_00a3 192.168.0.x")},
        KeyErrorCase{"ThirdPartNoNumber", QStringLiteral("1.05 ZQ85_00a3 192.168.x.21")},
        KeyErrorCase{"FourthPartEmpty", QStringLiteral("1.05 ZQ85_00a3 192.168.0.")},
        KeyErrorCase{"SignedPart", QStringLiteral("1.05 ZQ85_00a3 192.168.+0.21")},
        KeyErrorCase{"HexadecimalPart", QStringLiteral("1.05 ZQ85_00a3 192.168.0.0x15")},
        KeyErrorCase{"HostName", QStringLiteral("1.05 ZQ85_00a3 instrument.local")}),
    pondrel::testing::CaseName{});

// Only ASCII decimal digits are read, and leading zeros are allowed. There is no upper bound: 400
// nines overflow to HUGE_VAL instead of failing. Anything else, including an empty text or a
// full-width digit, gives std::nullopt.
TEST(AddressPartNumberTest, ReadsDigitsOnly) {
    EXPECT_EQ(AddressPartNumber(QStringLiteral("21")), 21.0);
    EXPECT_EQ(AddressPartNumber(QStringLiteral("007")), 7.0);
    EXPECT_EQ(AddressPartNumber(QStringLiteral("0")), 0.0);
    EXPECT_EQ(AddressPartNumber(QStringLiteral("4294967296")), 4294967296.0);
    EXPECT_EQ(AddressPartNumber(QString(400, QLatin1Char('9'))), HUGE_VAL);
    for (const char* text : {"", "-1", "+1", "1.5", "1e3", " 1", "0x1", "a"}) {
        EXPECT_EQ(AddressPartNumber(QString::fromLatin1(text)), std::nullopt) << text;
    }
    EXPECT_EQ(AddressPartNumber(QString::fromUtf16(u"１")), std::nullopt);
}

struct OrderCase {
    const char* name;
    QString first, second;
    int order;
};

class CompareLinesTest : public ::testing::TestWithParam<OrderCase> {};

// Swapping the two positions must negate the result, so the order is antisymmetric.
TEST_P(CompareLinesTest, OrdersByFirstCharacterThenFourthThenThirdOctet) {
    const OrderCase& c = GetParam();
    const QStringList list{c.first, c.second};
    EXPECT_EQ(CompareLines(list, 0, 1), c.order);
    EXPECT_EQ(CompareLines(list, 1, 0), -c.order);
}

QString LineAt(const char* version, const char* address) {
    return FormatLine(QString::fromLatin1(address), QString::fromLatin1(version),
                      QStringLiteral("ZQ85_0001"));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CompareLinesTest,
    ::testing::Values(
        OrderCase{"FourthOctet", LineAt("1.05", "192.168.0.7"), LineAt("1.05", "192.168.0.21"), -1},
        OrderCase{"ThirdOctetAlone", LineAt("1.05", "10.0.5.9"), LineAt("1.05", "10.0.6.9"), -1},
        OrderCase{"FirstTwoOctetsCountForNothing", LineAt("1.05", "10.1.5.9"),
                  LineAt("1.99", "172.20.5.9"), 0},
        OrderCase{"FourthBeforeThird", LineAt("1.05", "10.0.255.1"), LineAt("1.05", "10.0.0.2"),
                  -1},
        OrderCase{"FirstCharacterBeforeAddress", LineAt("1.05", "10.0.0.255"),
                  LineAt("2.00", "10.0.0.1"), -1},
        OrderCase{"DigitBeforeUpperCase", LineAt("9.99", "10.0.0.9"),
                  LineAt("OldModel", "10.0.0.1"), -1},
        OrderCase{"LowerCaseAfterUpperCase", LineAt("beta", "10.0.0.1"),
                  LineAt("OldModel", "10.0.0.9"), 1},
        OrderCase{"SameLine", Line105, Line105, 0}),
    pondrel::testing::CaseName{});

// An empty list makes even position 0 out of range.
TEST(CompareLinesTest, APositionOutsideTheListIsAnError) {
    const QStringList list{Line105, LineOld};
    EXPECT_THROW(CompareLines(list, 0, 2), std::out_of_range);
    EXPECT_THROW(CompareLines(list, -1, 0), std::out_of_range);
    EXPECT_THROW(CompareLines(QStringList(), 0, 0), std::out_of_range);
}

TEST(SortLinesTest, SortsTheExamples) {
    const QString old7 = QStringLiteral("OldModel   ZQ40_xxxx   192.168.0.7");
    QStringList list{old7, LineOld, Line105};
    // The keys 79.007, 79.003002 and 49.021 sort ascending to the reverse of the starting order.
    SortLines(list);
    EXPECT_EQ(list, (QStringList{Line105, LineOld, old7}));
}

TEST(SortLinesTest, SortsLinesWithEqualKeys) {
    const QString a = LineAt("1.05", "10.1.5.9");
    const QString b = LineAt("1.99", "172.20.5.9");
    // c's version starts with '0' (48), so it comes first, while a and b tie at '1' with 5.9.
    const QString c = LineAt("0.5", "1.1.1.1");
    QStringList list{a, b, c};
    SortLines(list);
    // Equal keys may come in either order.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], c);
    EXPECT_THAT((QStringList{list[1], list[2]}), ::testing::UnorderedElementsAre(a, b));
}

TEST(SortLinesTest, ListsOfNoneOrOneLineNeverFail) {
    QStringList none;
    EXPECT_NO_THROW(SortLines(none));
    EXPECT_TRUE(none.isEmpty());
    // "no key here" would make LineSortKey throw, so no key is taken from a list this short.
    QStringList one{QStringLiteral("no key here")};
    EXPECT_NO_THROW(SortLines(one));
    EXPECT_EQ(one, QStringList{QStringLiteral("no key here")});
}

TEST(SortLinesTest, OneLineWithoutAKeyFailsTheSortAndChangesNothing) {
    const QString emptyVersion =
        FormatLine(QStringLiteral("192.168.0.1"), QString(), QStringLiteral("ZQ85_0001"));
    // At each of the three positions, the throw must leave the list equal to the copy taken
    // before, so no partial reordering may remain.
    for (int at = 0; at < 3; ++at) {
        QStringList list{LineAt("OldModel", "10.0.0.9"), LineAt("2.0", "10.0.0.8")};
        list.insert(at, emptyVersion);
        const QStringList before = list;
        EXPECT_THROW(SortLines(list), LineKeyError) << at;
        EXPECT_EQ(list, before) << at;
    }
}

} // namespace
} // namespace pondrel
