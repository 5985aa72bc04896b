// What can be read of the machine's own tables without sending anything: the network tests
// (tests/net) ask real neighbours.
#include "platform/linux_network_services.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>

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

} // namespace
} // namespace pondrel
