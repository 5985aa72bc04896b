// What can be read of the machine's own tables without sending anything: the network tests
// (tests/net) ask real neighbours.
#include "platform/net/linux_network_services.h"
#include "tests/support/case_name.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <linux/neighbour.h>

namespace pondrel {
namespace {

TEST(LinuxNetworkServicesTest, AddressTableHoldsTheLoopbackAddress) {
    LinuxNetworkServices services;
    const auto rows = services.AddressTable();
    ASSERT_TRUE(rows.has_value());
    const auto loopback = std::find_if(rows->begin(), rows->end(), [](const AddressRow& row) {
        return row.address == inet_addr("127.0.0.1");
    });
    ASSERT_NE(loopback, rows->end());
    EXPECT_EQ(loopback->mask, inet_addr("255.0.0.0"));
    // The loopback interface has no broadcast address.
    EXPECT_EQ(loopback->broadcast, 0u);
}

TEST(LinuxNetworkServicesTest, NeighbourTableCanBeRead) {
    LinuxNetworkServices services;
    EXPECT_TRUE(services.NeighbourTable().has_value());
}

// A loopback address lies in a local subnet, but no neighbour answers ARP there: no request,
// no wait.
TEST(LinuxNetworkServicesTest, SendArpOnLoopbackAnswersNothingAtOnce) {
    LinuxNetworkServices services;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(services.SendArp(inet_addr("127.0.0.5")), std::nullopt);
    EXPECT_EQ(services.SendArp(inet_addr("127.0.0.1")), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// How an entry of the kernel's table counts, by its state and what it holds: whether the
// program may delete it (only what the kernel learned), and whether it answers on the kernel's
// path, at once or once the kernel has resolved.
struct EntryCase {
    const char* name;
    std::uint16_t state;
    std::vector<std::uint8_t> hardware;
    bool isStatic;
    bool holds;
    bool atOnce;
};

const std::vector<std::uint8_t> Instrument = {0x0A, 0x52, 0xE7, 0x03, 0x01, 0x02};
const std::vector<std::uint8_t> Broadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const std::vector<std::uint8_t> Multicast = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};

const EntryCase EntryCases[] = {
    {"Permanent", NUD_PERMANENT, Instrument, true, true, true},
    {"NoArp", NUD_NOARP, Instrument, true, true, true},
    // The kernel's own no-ARP entries of a broadcast or multicast address: left alone, but no
    // neighbour's address.
    {"NoArpBroadcast", NUD_NOARP, Broadcast, true, false, false},
    {"NoArpMulticast", NUD_NOARP, Multicast, true, false, false},
    {"NoArpWithoutAddress", NUD_NOARP, {}, true, false, false},
    {"PermanentWithoutAddress", NUD_PERMANENT, {}, true, false, false},
    {"Reachable", NUD_REACHABLE, Instrument, false, true, true},
    // Learned, and not confirmed lately: the kernel checks it again, and a fresh resolution is
    // awaited first.
    {"Stale", NUD_STALE, Instrument, false, true, false},
    {"Delay", NUD_DELAY, Instrument, false, true, false},
    {"Probe", NUD_PROBE, Instrument, false, true, false},
    {"Incomplete", NUD_INCOMPLETE, {}, false, false, false},
    {"Failed", NUD_FAILED, {}, false, false, false},
    {"None", NUD_NONE, {}, false, false, false},
};

class NeighbourEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(NeighbourEntryTest, CountsByItsState) {
    NeighbourRow row;
    row.interfaceIndex = 2;
    row.address = inet_addr("192.168.0.21");
    row.state = GetParam().state;
    row.hardwareAddress = GetParam().hardware;
    EXPECT_EQ(IsStaticNeighbour(row), GetParam().isStatic);
    EXPECT_EQ(HoldsHardwareAddress(row), GetParam().holds);
    EXPECT_EQ(AnswersAtOnce(row), GetParam().atOnce);
}
INSTANTIATE_TEST_SUITE_P(Rows, NeighbourEntryTest, ::testing::ValuesIn(EntryCases),
                         testing::CaseName{});

// The same address may have an entry on each of two interfaces: what is checked is the entry
// of the interface asked for, not the first of the address.
TEST(NeighbourEntryLookupTest, IsTheOneOfTheInterfaceAndAddress) {
    const Ipv4 address = inet_addr("192.168.0.21");
    std::vector<NeighbourRow> table(3);
    table[0] = {3, address, Instrument, NUD_STALE};
    table[1] = {2, inet_addr("192.168.0.22"), Instrument, NUD_REACHABLE};
    table[2] = {2, address, Instrument, NUD_PERMANENT};

    const auto onTwo = NeighbourEntry(table, 2, address);
    ASSERT_TRUE(onTwo.has_value());
    EXPECT_EQ(onTwo->state, NUD_PERMANENT);
    const auto onThree = NeighbourEntry(table, 3, address);
    ASSERT_TRUE(onThree.has_value());
    EXPECT_EQ(onThree->state, NUD_STALE);
    EXPECT_FALSE(NeighbourEntry(table, 4, address).has_value());
    EXPECT_FALSE(NeighbourEntry(table, 3, inet_addr("192.168.0.22")).has_value());
}

} // namespace
} // namespace pondrel
