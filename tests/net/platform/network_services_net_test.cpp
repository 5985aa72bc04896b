// The Linux network services against the kernels of the test bed: the PC's address table, its
// neighbour table, and ARP requests answered by the instruments' namespaces, by a packet socket
// of our own (as root) and by the kernel's resolution (as an unprivileged user).
#include "platform/linux_network_services.h"
#include "tests/net/platform/net_helpers.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <linux/neighbour.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pondrel {
namespace {

using namespace nettest;

void ForgetNeighbour(LinuxNetworkServices& services, const std::string& address) {
    if (const auto row = Neighbour(services, address)) {
        services.DeleteNeighbour(*row);
    }
}

// One empty datagram to the discard port: the kernel resolves the address by ARP.
void Nudge(const std::string& address) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = Address(address);
    sendto(fd, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

std::optional<NeighbourRow> AwaitReachable(LinuxNetworkServices& services,
                                           const std::string& address) {
    const auto deadline = Clock::now() + 3s;
    while (Clock::now() < deadline) {
        if (auto row = Neighbour(services, address); row && (row->state & NUD_REACHABLE) != 0) {
            return row;
        }
        usleep(10000);
    }
    return std::nullopt;
}

std::uint64_t PacketsSent() {
    std::uint64_t sum = testbed::TxPackets(testbed::This().lanInterface);
    for (const std::string& interface : testbed::This().extraInterfaces) {
        sum += testbed::TxPackets(interface);
    }
    return sum;
}

TEST(AddressTableNetTest, RowsInTheKernelsOrderWithTheirBroadcastAddresses) {
    LinuxNetworkServices services;
    const auto rows = services.AddressTable();
    ASSERT_TRUE(rows.has_value());
    const auto& expected = testbed::This().pcAddresses;
    ASSERT_EQ(rows->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        const std::string address = expected[i].substr(0, expected[i].find('/'));
        const int prefix = std::stoi(expected[i].substr(expected[i].find('/') + 1));
        const std::uint32_t mask = 0xFFFFFFFFu << (32 - prefix);
        EXPECT_EQ((*rows)[i].address, Address(address));
        EXPECT_EQ((*rows)[i].mask, htonl(mask));
        // Loopback has no broadcast address; the others have the all-ones host part.
        EXPECT_EQ((*rows)[i].broadcast, i == 0 ? 0u : (Address(address) | htonl(~mask)));
    }
}

TEST(NeighbourTableNetTest, HoldsWhatTheKernelResolvedAndDeletesIt) {
    LinuxNetworkServices services;
    const testbed::Host& instrument = testbed::This().instruments.at(0);
    ForgetNeighbour(services, instrument.address);
    Nudge(instrument.address);
    const auto row = AwaitReachable(services, instrument.address);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->interfaceIndex,
              static_cast<int>(if_nametoindex(testbed::This().lanInterface.c_str())));
    EXPECT_EQ(row->hardwareAddress, instrument.macBytes);

    EXPECT_TRUE(services.DeleteNeighbour(*row));
    EXPECT_FALSE(Neighbour(services, instrument.address).has_value());
    // Gone: the kernel refuses a second deletion.
    EXPECT_FALSE(services.DeleteNeighbour(*row));
}

TEST(SendArpNetTest, OwnRequestAnsweredByEveryInstrument) {
    ASSERT_TRUE(LinuxNetworkServices::MayOpenPacketSocket());
    LinuxNetworkServices services;
    for (const testbed::Host& instrument : testbed::This().instruments) {
        SCOPED_TRACE(instrument.address);
        ForgetNeighbour(services, instrument.address);
        const auto start = Clock::now();
        const auto answer = services.SendArp(Address(instrument.address));
        const auto took = Clock::now() - start;
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->length, 6);
        EXPECT_EQ(Bytes(*answer), instrument.macBytes);
        Figure("ARP request of " + instrument.address + " by packet socket", Milliseconds(took));
        // The answer came past the kernel: its table learned nothing.
        EXPECT_FALSE(Neighbour(services, instrument.address).has_value());
    }
}

TEST(SendArpNetTest, NothingThereAnswersNothingAfterTheWait) {
    LinuxNetworkServices services;
    const auto start = Clock::now();
    EXPECT_EQ(services.SendArp(Address(LanHost(200))), std::nullopt);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 950ms);
    EXPECT_LT(took, 2s);
}

struct NoRequestCase {
    const char* name;
    std::string (*address)();
};

class NoRequestTest : public ::testing::TestWithParam<NoRequestCase> {
protected:
    // At once, and not one packet left any interface of the PC.
    void ExpectNoRequest() {
        LinuxNetworkServices services;
        const std::uint64_t before = PacketsSent();
        const auto start = Clock::now();
        EXPECT_EQ(services.SendArp(Address(GetParam().address())), std::nullopt);
        // At once: well below the one-second wait, however busy the machine.
        EXPECT_LT(Clock::now() - start, 500ms);
        usleep(100000); // a packet would have left by now
        EXPECT_EQ(PacketsSent(), before);
    }
};

const NoRequestCase NoRequestCases[] = {
    {"OtherSubnet", [] { return std::string("192.168.1.77"); }},
    {"FarAway", [] { return std::string("10.9.9.9"); }},
    {"NoAddress", [] { return std::string("255.255.255.255"); }},
    {"OwnAddress", [] { return LanAddress(); }},
    {"Loopback", [] { return std::string("127.0.0.1"); }},
    {"SubnetBroadcast", [] { return LanHost(255); }},
    {"SubnetItself", [] { return LanHost(0); }},
};

TEST_P(NoRequestTest, AsRoot) {
    ExpectNoRequest();
}
INSTANTIATE_TEST_SUITE_P(Rows, NoRequestTest, ::testing::ValuesIn(NoRequestCases),
                         pondrel::testing::CaseName{});

// The same rows as an unprivileged user, on the kernel's path.
class UnprivilegedSendArpNoRequestTest : public NoRequestTest {};
TEST_P(UnprivilegedSendArpNoRequestTest, WithoutRights) {
    ExpectNoRequest();
}
INSTANTIATE_TEST_SUITE_P(Rows, UnprivilegedSendArpNoRequestTest,
                         ::testing::ValuesIn(NoRequestCases), pondrel::testing::CaseName{});

TEST(UnprivilegedSendArpTest, HasNoRightToOpenAPacketSocket) {
    EXPECT_NE(geteuid(), 0u);
    EXPECT_FALSE(LinuxNetworkServices::MayOpenPacketSocket());
}

TEST(UnprivilegedSendArpTest, KernelResolvesEveryInstrument) {
    LinuxNetworkServices services;
    for (const testbed::Host& instrument : testbed::This().instruments) {
        SCOPED_TRACE(instrument.address);
        const auto start = Clock::now();
        const auto answer = services.SendArp(Address(instrument.address));
        const auto took = Clock::now() - start;
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->length, 6);
        EXPECT_EQ(Bytes(*answer), instrument.macBytes);
        Figure("ARP request of " + instrument.address + " by the kernel", Milliseconds(took));
        const auto row = Neighbour(services, instrument.address);
        ASSERT_TRUE(row.has_value());
        EXPECT_NE(row->state & NUD_REACHABLE, 0);
        // Confirmed within the kernel's reachable time: asked again, the table answers at once.
        const auto again = Clock::now();
        ASSERT_TRUE(services.SendArp(Address(instrument.address)).has_value());
        EXPECT_LT(Clock::now() - again, 500ms);
    }
}

TEST(UnprivilegedSendArpTest, NothingThereAnswersNothingAfterTheWait) {
    LinuxNetworkServices services;
    const std::string nobody = LanHost(200);
    const auto start = Clock::now();
    EXPECT_EQ(services.SendArp(Address(nobody)), std::nullopt);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 950ms);
    EXPECT_LT(took, 2s);
    // The kernel's entry for it is still resolving, or has failed: a row without hardware
    // address.
    const auto row = Neighbour(services, nobody);
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->hardwareAddress.empty());
    EXPECT_NE(row->state & (NUD_INCOMPLETE | NUD_FAILED), 0);
}

TEST(UnprivilegedSendArpTest, DeletionIsRefused) {
    LinuxNetworkServices services;
    const testbed::Host& instrument = testbed::This().instruments.at(1);
    ASSERT_TRUE(services.SendArp(Address(instrument.address)).has_value());
    const auto row = Neighbour(services, instrument.address);
    ASSERT_TRUE(row.has_value());
    EXPECT_FALSE(services.DeleteNeighbour(*row));
    EXPECT_TRUE(Neighbour(services, instrument.address).has_value());
}

} // namespace
} // namespace pondrel
