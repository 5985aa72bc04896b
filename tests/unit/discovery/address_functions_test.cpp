/*
 * Tests the address helpers: InetAddr and InetNtoa convert between dotted text and Ipv4, and the
 * other functions read the address table, the neighbour table and the ARP answers held in a
 * FakeNetworkServices object. That object's calls list records each deletion and ARP request, so
 * tests can check their order as well as their results. Each test builds its own
 * FakeNetworkServices, so no state passes between tests. Setting a table to std::nullopt makes it
 * unreadable, which must give an empty list, false or no request rather than an error. An ARP
 * answer of any length but six bytes must leave the caller's buffer unwritten.
 */
#include "discovery/address_functions.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_network_services.h"
#include "tests/support/qstring_printer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string_view>

namespace pondrel {
namespace {

using pondrel::testing::FakeNetworkServices;
using pondrel::testing::Ip;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr Ipv4 NoAddress = 0xFFFFFFFFu;

// The text is a u16string_view rather than a C string so that cases built with the sv suffix keep
// an embedded NUL and the characters after it.
struct AddressCase {
    const char* name;
    std::u16string_view text;
    Ipv4 address;
};

class InetAddrTest : public ::testing::TestWithParam<AddressCase> {};

// The view is turned into a QString of its full length, so for EndsAtNul the NUL and the "x" after
// it do reach InetAddr.
TEST_P(InetAddrTest, ReadsTheTextAsInetAddrDoes) {
    EXPECT_EQ(InetAddr(QStringView(GetParam().text).toString()), GetParam().address);
}

using namespace std::literals;

INSTANTIATE_TEST_SUITE_P(
    Texts, InetAddrTest,
    ::testing::Values(
        AddressCase{"Dotted", u"192.168.0.21", Ip(192, 168, 0, 21)},
        AddressCase{"Zero", u"0.0.0.0", 0}, AddressCase{"AllOnes", u"255.255.255.255", NoAddress},
        AddressCase{"Loopback", u"127.0.0.1", Ip(127, 0, 0, 1)},
        AddressCase{"ThreePartsLastFillsTwoBytes", u"10.1.515", Ip(10, 1, 2, 3)},
        AddressCase{"TwoPartsLastFillsThreeBytes", u"1.16777215", Ip(1, 255, 255, 255)},
        AddressCase{"OnePartIsTheWholeNumber", u"16909060", Ip(1, 2, 3, 4)},
        AddressCase{"Hexadecimal", u"0x7F.0X0.0.0xa", Ip(127, 0, 0, 10)},
        AddressCase{"Octal", u"010.0.0.017", Ip(8, 0, 0, 15)},
        AddressCase{"EndsAtWhiteSpace", u"1.2.3.4 and more", Ip(1, 2, 3, 4)},
        AddressCase{"EndsAtTab", u"1.2.3.4\t", Ip(1, 2, 3, 4)},
        AddressCase{"EndsAtNul", u"1.2.3.4\0x"sv, Ip(1, 2, 3, 4)},
        AddressCase{"Empty", u"", NoAddress}, AddressCase{"Name", u"instrument", NoAddress},
        AddressCase{"LeadingBlank", u" 1.2.3.4", NoAddress},
        AddressCase{"PartAbove255", u"1.2.3.256", NoAddress},
        AddressCase{"EarlyPartAbove255", u"256.1.2.3", NoAddress},
        AddressCase{"LastOfThreeTooBig", u"1.2.65536", NoAddress},
        AddressCase{"LastOfTwoTooBig", u"1.16777216", NoAddress},
        AddressCase{"OnePartTooBig", u"4294967296", NoAddress},
        AddressCase{"FiveParts", u"1.2.3.4.5", NoAddress},
        AddressCase{"EmptyPart", u"1..2.3", NoAddress},
        AddressCase{"TrailingFullStop", u"1.2.3.", NoAddress},
        AddressCase{"TrailingLetter", u"1.2.3.4x", NoAddress},
        AddressCase{"EightInOctal", u"08.0.0.1", NoAddress},
        AddressCase{"HexadecimalWithoutDigits", u"0x.1.2.3", NoAddress},
        AddressCase{"Sign", u"+1.2.3.4", NoAddress},
        AddressCase{"FullWidthDigits", u"１.2.3.4", NoAddress},
        AddressCase{"LongRunOfDigits", u"1.2.3.00000000000000000000000000000000000004",
                    Ip(1, 2, 3, 4)},
        AddressCase{"LongNumber", u"1.2.3.99999999999999999999999999", NoAddress}),
    pondrel::testing::CaseName{});

// Ip(a, b, c, d) puts a first in memory, and InetNtoa writes the bytes in that order. The last
// line checks that InetAddr reads back what InetNtoa wrote.
TEST(InetNtoaTest, WritesTheBytesInMemoryOrder) {
    EXPECT_EQ(InetNtoa(Ip(10, 1, 2, 3)), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(InetNtoa(0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(InetNtoa(NoAddress), QStringLiteral("255.255.255.255"));
    EXPECT_EQ(InetAddr(InetNtoa(Ip(192, 168, 100, 254))), Ip(192, 168, 100, 254));
}

// The rows of the examples: loopback and one Ethernet address.
FakeNetworkServices TwoRows() {
    FakeNetworkServices net;
    net.addresses = {{Ip(127, 0, 0, 1), Ip(255, 0, 0, 0), Ip(127, 255, 255, 255)},
                     {Ip(192, 168, 0, 10), Ip(255, 255, 255, 0), Ip(192, 168, 0, 255)}};
    return net;
}

// The "old line" must be gone, so the list is cleared before one "address,mask,broadcast" line is
// added per row.
TEST(GetLocalAddrListTest, ReplacesTheListByOneLinePerRowInTableOrder) {
    FakeNetworkServices net = TwoRows();
    QStringList list{QStringLiteral("old line")};
    GetLocalAddrList(net, list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("127.0.0.1,255.0.0.0,127.255.255.255"),
                                 QStringLiteral("192.168.0.10,255.255.255.0,192.168.0.255")}));
}

// The list is cleared even when the table cannot be read.
TEST(GetLocalAddrListTest, AnUnreadableTableLeavesTheListEmpty) {
    FakeNetworkServices net;
    net.addresses = std::nullopt;
    QStringList list{QStringLiteral("old line")};
    GetLocalAddrList(net, list);
    EXPECT_THAT(list, IsEmpty());
}

TEST(IsLocalSubnetTest, TestsEveryRowWithAMask) {
    FakeNetworkServices net = TwoRows();
    const std::pair<const char*, bool> cases[] = {
        {"192.168.0.77", true},
        {"127.0.0.5", true},
        {"192.168.0.10", true},
        {"192.168.1.77", false},
        {"10.0.0.1", false},
        {"no address", false},
        {"", false},
        {"255.255.255.255", false},
    };
    for (const auto& [address, local] : cases) {
        EXPECT_EQ(IsLocalSubnet(net, QString::fromLatin1(address)), local) << address;
    }
}

TEST(IsLocalSubnetTest, ARowWithoutAMaskNeverCounts) {
    FakeNetworkServices net;
    net.addresses = {{Ip(10, 0, 0, 1), 0, 0}, {0, 0, 0}};
    for (const char* address : {"10.0.0.1", "10.9.9.9", "0.0.0.0", "1.2.3.4"}) {
        EXPECT_FALSE(IsLocalSubnet(net, QString::fromLatin1(address))) << address;
    }
}

TEST(IsLocalSubnetTest, AnUnreadableTableIsNotLocal) {
    FakeNetworkServices net;
    net.addresses = std::nullopt;
    EXPECT_FALSE(IsLocalSubnet(net, QStringLiteral("127.0.0.1")));
}

// Removing the second row between calls changes the answer, and addressTableReads reaches 2, so
// the table is read again on each call rather than kept.
TEST(IsLocalSubnetTest, ReadsTheTableAfreshOnEachCall) {
    FakeNetworkServices net = TwoRows();
    EXPECT_TRUE(IsLocalSubnet(net, QStringLiteral("192.168.0.77")));
    net.addresses->pop_back();
    EXPECT_FALSE(IsLocalSubnet(net, QStringLiteral("192.168.0.77")));
    EXPECT_EQ(net.addressTableReads, 2);
}

TEST(FindArpEntryTest, CopiesTheFirstRowOfTheAddressWhole) {
    FakeNetworkServices net;
    net.CacheNeighbour(Ip(10, 0, 0, 1), {1, 2, 3, 4, 5, 6}, 3);
    net.CacheNeighbour(Ip(10, 0, 0, 2), {}, 4);
    net.neighbours->back().state = 0x20;
    net.CacheNeighbour(Ip(10, 0, 0, 2), {9, 9, 9, 9, 9, 9}, 5);

    NeighbourRow row;
    ASSERT_TRUE(FindArpEntry(net, Ip(10, 0, 0, 2), row));
    EXPECT_EQ(row.interfaceIndex, 4);
    EXPECT_EQ(row.address, Ip(10, 0, 0, 2));
    // The empty hardware address is copied as it is, not padded or replaced.
    EXPECT_THAT(row.hardwareAddress, IsEmpty());
    EXPECT_EQ(row.state, 0x20);
}

TEST(FindArpEntryTest, FindsNothingForAnAbsentAddressOrAnUnreadableTable) {
    FakeNetworkServices net;
    NeighbourRow row;
    row.interfaceIndex = 7;
    EXPECT_FALSE(FindArpEntry(net, Ip(10, 0, 0, 1), row)); // empty table
    net.CacheNeighbour(Ip(10, 0, 0, 2), {1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(FindArpEntry(net, Ip(10, 0, 0, 1), row));
    net.neighbours = std::nullopt;
    EXPECT_FALSE(FindArpEntry(net, Ip(10, 0, 0, 2), row));
    // All three calls failed, so the row passed in must still hold the 7 set before them.
    EXPECT_EQ(row.interfaceIndex, 7);
}

// 0xEE in every byte marks a buffer that GetMacAddress has not written.
const HardwareAddress Untouched = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};

TEST(GetMacAddressTest, DeletesTheCachedEntryBeforeItAsks) {
    FakeNetworkServices net;
    net.CacheNeighbour(Ip(192, 168, 0, 21), {0x0A, 0x52, 0xE7, 0x03, 0x01, 0x2C});
    // The cached entry ends in 0x2C and the ARP answer in 0x2D. Getting 0x2D back shows the result
    // comes from a fresh request, made after the cached row is deleted.
    net.AnswerArp(Ip(192, 168, 0, 21), {0x0A, 0x52, 0xE7, 0x03, 0x01, 0x2D});

    HardwareAddress mac = Untouched;
    ASSERT_TRUE(GetMacAddress(net, QStringLiteral("192.168.0.21"), mac));
    EXPECT_EQ(mac, (HardwareAddress{0x0A, 0x52, 0xE7, 0x03, 0x01, 0x2D}));
    EXPECT_THAT(net.calls, ElementsAre("delete 192.168.0.21", "arp 192.168.0.21"));
    EXPECT_THAT(*net.neighbours, IsEmpty());
}

TEST(GetMacAddressTest, AsksAtOnceWithoutACachedEntry) {
    FakeNetworkServices net;
    // A cached row for another address (.22) must not cause any deletion.
    net.CacheNeighbour(Ip(192, 168, 0, 22), {1, 2, 3, 4, 5, 6});
    net.AnswerArp(Ip(192, 168, 0, 21), {0x0A, 0x52, 0xE7, 0x03, 0x01, 0x2C});
    HardwareAddress mac = Untouched;
    EXPECT_TRUE(GetMacAddress(net, QStringLiteral("192.168.0.21"), mac));
    EXPECT_THAT(net.calls, ElementsAre("arp 192.168.0.21"));
}

TEST(GetMacAddressTest, AsksAllTheSameWhenTheDeletionIsRefusedOrTheTableUnreadable) {
    FakeNetworkServices refused;
    // When the deletion is refused it is still recorded, and the ARP request still follows. When
    // the table is unreadable, no deletion is tried at all.
    refused.deletionAllowed = false;
    refused.CacheNeighbour(Ip(10, 0, 0, 5), {1, 2, 3, 4, 5, 6});
    refused.AnswerArp(Ip(10, 0, 0, 5), {1, 2, 3, 4, 5, 7});
    HardwareAddress mac = Untouched;
    EXPECT_TRUE(GetMacAddress(refused, QStringLiteral("10.0.0.5"), mac));
    EXPECT_EQ(mac, (HardwareAddress{1, 2, 3, 4, 5, 7}));
    EXPECT_THAT(refused.calls, ElementsAre("delete 10.0.0.5", "arp 10.0.0.5"));

    FakeNetworkServices unreadable;
    unreadable.neighbours = std::nullopt;
    unreadable.AnswerArp(Ip(10, 0, 0, 5), {1, 2, 3, 4, 5, 7});
    EXPECT_TRUE(GetMacAddress(unreadable, QStringLiteral("10.0.0.5"), mac));
    EXPECT_THAT(unreadable.calls, ElementsAre("arp 10.0.0.5"));
}

TEST(GetMacAddressTest, LeavesTheBufferUntouchedWithoutASixByteAnswer) {
    // The bytes are all 0x11 whatever the length, so only the length decides. Short, long and
    // negative lengths all fail and leave the buffer untouched.
    for (const int length : {0, 4, 5, 7, 8, -1}) {
        FakeNetworkServices net;
        ArpAnswer answer;
        answer.bytes.fill(0x11);
        answer.length = length;
        net.arpAnswers[Ip(10, 0, 0, 5)] = answer;
        HardwareAddress mac = Untouched;
        EXPECT_FALSE(GetMacAddress(net, QStringLiteral("10.0.0.5"), mac)) << length;
        EXPECT_EQ(mac, Untouched) << length;
    }
    // With no answer queued, one request is still made and false is returned.
    FakeNetworkServices silent;
    HardwareAddress mac = Untouched;
    EXPECT_FALSE(GetMacAddress(silent, QStringLiteral("10.0.0.5"), mac));
    EXPECT_EQ(mac, Untouched);
    EXPECT_THAT(silent.calls, ElementsAre("arp 10.0.0.5"));
}

TEST(GetMacAddressTest, AsksForNoAddressWhenTheTextIsNone) {
    FakeNetworkServices net;
    HardwareAddress mac = Untouched;
    EXPECT_FALSE(GetMacAddress(net, QStringLiteral("instrument"), mac));
    EXPECT_THAT(net.calls, ElementsAre("arp 255.255.255.255"));
}

// Each byte is written as two upper-case hexadecimal digits, with a leading zero if needed, and
// the bytes are joined by hyphens.
TEST(MacToTextTest, WritesUpperCaseDigitsWithLeadingZeros) {
    EXPECT_EQ(MacToText({0x0A, 0x52, 0xE7, 0x03, 0x01, 0x02}), QStringLiteral("0A-52-E7-03-01-02"));
    EXPECT_EQ(MacToText({0, 0, 0, 0, 0, 0}), QStringLiteral("00-00-00-00-00-00"));
    EXPECT_EQ(MacToText({0xFF, 0xAB, 0xCD, 0xEF, 0x10, 0x9F}), QStringLiteral("FF-AB-CD-EF-10-9F"));
}

struct ModelCase {
    const char* name;
    HardwareAddress mac;
    const char* model;
};

class GetModelNameTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(GetModelNameTest, NamesTheModelByTheHardwareAddress) {
    FakeNetworkServices net;
    net.AnswerArp(Ip(192, 168, 0, 21), GetParam().mac);
    EXPECT_EQ(GetModelName(net, QStringLiteral("192.168.0.21")),
              QString::fromLatin1(GetParam().model));
}

// After the prefix 0A-52-E7, the fourth byte picks the model (codes 1, 2, 3 and 9 are named) and
// the last two bytes, high byte first, give the unit number: 0x01,0x02 is No.258 and 0xFF,0xFF is
// No.65535. Codes 0 and 5 fall back to MacToText. With prefix 0A-6C-3D the name carries no number,
// whatever the other bytes are. Any other prefix, including a mix of the two, gives the MacToText
// form.
INSTANTIATE_TEST_SUITE_P(
    Addresses, GetModelNameTest,
    ::testing::Values(
        ModelCase{"Zq62", {0x0A, 0x52, 0xE7, 0x03, 0x01, 0x02}, "ZQ-62 No.258"},
        ModelCase{"Zq40UnitZero", {0x0A, 0x52, 0xE7, 0x01, 0x00, 0x00}, "ZQ-40 No.0"},
        ModelCase{"Zq40F", {0x0A, 0x52, 0xE7, 0x02, 0x00, 0x0C}, "ZQ-40F No.12"},
        ModelCase{"Zq93LastUnit", {0x0A, 0x52, 0xE7, 0x09, 0xFF, 0xFF}, "ZQ-93 No.65535"},
        ModelCase{"UnknownModelCode", {0x0A, 0x52, 0xE7, 0x05, 0x00, 0x10}, "0A-52-E7-05-00-10"},
        ModelCase{"ModelCodeZero", {0x0A, 0x52, 0xE7, 0x00, 0x00, 0x10}, "0A-52-E7-00-00-10"},
        ModelCase{"Zq85", {0x0A, 0x6C, 0x3D, 0x00, 0x12, 0x34}, "ZQ-85"},
        ModelCase{"Zq85WithAModelCode", {0x0A, 0x6C, 0x3D, 0x03, 0x01, 0x02}, "ZQ-85"},
        ModelCase{"OtherPrefix", {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, "02-00-00-00-00-01"},
        ModelCase{"MixedPrefixes", {0x0A, 0x52, 0x3D, 0x03, 0x01, 0x02}, "0A-52-3D-03-01-02"}),
    pondrel::testing::CaseName{});

TEST(GetModelNameTest, IsEmptyWithoutAnArpAnswer) {
    FakeNetworkServices net;
    // Without an answer the result is an empty QString, not the MacToText form.
    EXPECT_EQ(GetModelName(net, QStringLiteral("192.168.0.21")), QString());
}

} // namespace
} // namespace pondrel
