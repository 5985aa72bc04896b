// The Linux network services against the kernels of the test bed: the PC's address table, its
// neighbour table, and ARP requests answered by the instruments' namespaces, by a packet socket
// of our own (as root) and by the kernel's resolution (as an unprivileged user); and an
// administrator's static entries, which stay on both paths.
#include "discovery/address_functions.h"
#include "platform/net/linux_network_services.h"
#include "tests/support/case_name.h"
#include "tests/support/net/net_helpers.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/if_ether.h>
#include <linux/neighbour.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/syscall.h>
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

// Asks ARP for every instrument of the bed in turn: each answers with its own hardware address,
// and the time it took is a figure of the road `way`. `before` and `after` run around each
// request; a fatal failure in either ends the loop, as it ends the test.
void ExpectEveryInstrumentAnswers(LinuxNetworkServices& services, const std::string& way,
                                  const std::function<void(const testbed::Host&)>& before,
                                  const std::function<void(const testbed::Host&)>& after) {
    for (const testbed::Host& instrument : testbed::This().instruments) {
        SCOPED_TRACE(instrument.address);
        before(instrument);
        const auto start = Clock::now();
        const auto answer = services.SendArp(Address(instrument.address));
        const auto took = Clock::now() - start;
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->length, 6);
        EXPECT_EQ(Bytes(*answer), instrument.macBytes);
        Figure("ARP request of " + instrument.address + " by " + way, Milliseconds(took));
        after(instrument);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(SendArpNetTest, OwnRequestAnsweredByEveryInstrument) {
    ASSERT_TRUE(LinuxNetworkServices::MayOpenPacketSocket());
    LinuxNetworkServices services;
    ExpectEveryInstrumentAnswers(
        services, "packet socket",
        [&](const testbed::Host& instrument) { ForgetNeighbour(services, instrument.address); },
        [&](const testbed::Host& instrument) {
            // The answer came past the kernel: its table learned nothing.
            EXPECT_FALSE(Neighbour(services, instrument.address).has_value());
        });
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
    ExpectEveryInstrumentAnswers(
        services, "the kernel", [](const testbed::Host&) {},
        [&](const testbed::Host& instrument) {
            const auto row = Neighbour(services, instrument.address);
            ASSERT_TRUE(row.has_value());
            EXPECT_NE(row->state & NUD_REACHABLE, 0);
            // Confirmed within the kernel's reachable time: asked again, the table answers at
            // once.
            const auto again = Clock::now();
            ASSERT_TRUE(services.SendArp(Address(instrument.address)).has_value());
            EXPECT_LT(Clock::now() - again, 500ms);
        });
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

// --- An administrator's static entries ---
//
// These run as root, and give up rights for a while to take the kernel's path: the entries are
// set with ip(8) as an administrator sets them, which an unprivileged user could not do.

// Runs ip(8) in the PC's namespace; false when it failed.
bool Ip(const std::string& arguments) {
    const std::string command = "ip " + arguments + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

std::string LanDevice() {
    return " dev " + testbed::This().lanInterface;
}

// Deletes the entry of an address on a device ("ADDRESS dev DEVICE") when it goes, whatever the
// entry is by then, so that the tests after this one find none.
class EntryRemoval {
public:
    explicit EntryRemoval(std::string entry) : entry_(std::move(entry)) {}
    ~EntryRemoval() { Ip("neigh del " + entry_); }
    EntryRemoval(const EntryRemoval&) = delete;
    EntryRemoval& operator=(const EntryRemoval&) = delete;

private:
    std::string entry_;
};

enum class Rights {
    Root,         // a packet socket: ARP requests of our own
    DeletionOnly, // CAP_NET_ADMIN without CAP_NET_RAW: the kernel resolves, entries may go
    Nobody,       // user 65534 without capabilities: the kernel resolves, nothing may go
};

// For as long as it lives, the process has fewer rights than root; they stay permitted and come
// back at the end.
class GivenUp {
public:
    explicit GivenUp(Rights rights) : rights_(rights) {
        if (rights_ == Rights::DeletionOnly) {
            if (syscall(SYS_capget, &header_, saved_) != 0) {
                throw std::runtime_error("capget: " + std::string(std::strerror(errno)));
            }
            __user_cap_data_struct fewer[2];
            std::memcpy(fewer, saved_, sizeof fewer);
            fewer[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
            if (syscall(SYS_capset, &header_, fewer) != 0) {
                throw std::runtime_error("capset: " + std::string(std::strerror(errno)));
            }
        } else if (rights_ == Rights::Nobody) {
            // Only the effective ids: the saved ones stay root, so that root can come back.
            // Leaving uid 0 this way clears the effective capabilities.
            if (setegid(65534) != 0 || seteuid(65534) != 0) {
                throw std::runtime_error("seteuid: " + std::string(std::strerror(errno)));
            }
        }
    }
    ~GivenUp() {
        bool restored = true;
        if (rights_ == Rights::DeletionOnly) {
            restored = syscall(SYS_capset, &header_, saved_) == 0;
        } else if (rights_ == Rights::Nobody) {
            restored = seteuid(0) == 0 && setegid(0) == 0;
        }
        if (!restored) {
            ADD_FAILURE() << "root's rights did not come back: " << std::strerror(errno);
        }
    }
    GivenUp(const GivenUp&) = delete;
    GivenUp& operator=(const GivenUp&) = delete;

private:
    Rights rights_;
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

// What the PC sends on its LAN link to find or reach one address: ARP requests for it and IPv4
// packets to it, whether the kernel or the services' own packet socket sends them. The watch is
// opened as root and goes on counting when the test gives up its rights.
class AskingWatch {
public:
    explicit AskingWatch(const std::string& address)
        : address_(Address(address)),
          interface_(static_cast<int>(if_nametoindex(testbed::This().lanInterface.c_str()))),
          fd_(socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL))) {
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_ALL);
        link.sll_ifindex = interface_;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&link), sizeof link) != 0) {
            const std::string why = std::strerror(errno);
            if (fd_ >= 0) {
                close(fd_);
            }
            throw std::runtime_error("the watch: " + why);
        }
    }
    ~AskingWatch() { close(fd_); }
    AskingWatch(const AskingWatch&) = delete;
    AskingWatch& operator=(const AskingWatch&) = delete;

    // The frames sent so far; every one that a finished call sent has been queued by then.
    int Frames() {
        for (;;) {
            std::uint8_t frame[1514];
            sockaddr_ll from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                recvfrom(fd_, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0) {
                return frames_; // EAGAIN: nothing more queued
            }
            if (from.sll_pkttype != PACKET_OUTGOING || from.sll_ifindex != interface_) {
                continue;
            }
            std::uint32_t asked = 0;
            // An ARP request (operation 1) names the address at offset 24, an IPv4 header its
            // destination at offset 16.
            if (from.sll_protocol == htons(ETH_P_ARP) && n >= 28 && frame[6] == 0 &&
                frame[7] == 1) {
                std::memcpy(&asked, frame + 24, 4);
            } else if (from.sll_protocol == htons(ETH_P_IP) && n >= 20) {
                std::memcpy(&asked, frame + 16, 4);
            }
            frames_ += asked == address_ ? 1 : 0;
        }
    }

private:
    Ipv4 address_;
    int interface_;
    int fd_;
    int frames_ = 0;
};

// The instrument's real hardware address; that of the administrator's entry, another, so that
// the test sees where an answer came from; and that of an earlier instrument at the same
// address, which the kernel still remembers.
const HardwareAddress RealMac = {0x0A, 0x52, 0xE7, 0x03, 0x01, 0x02};
const HardwareAddress StaticMac = {0x0A, 0x52, 0xE7, 0x03, 0x00, 0x63};
const HardwareAddress OldMac = {0x0A, 0x52, 0xE7, 0x01, 0x00, 0x2A};

std::string LinkLayerText(const HardwareAddress& mac) {
    return MacToText(mac).replace(QLatin1Char('-'), QLatin1Char(':')).toLower().toStdString();
}

std::vector<std::uint8_t> Vector(const HardwareAddress& mac) {
    return std::vector<std::uint8_t>(mac.begin(), mac.end());
}

// What is left of the entry after the lookup.
enum class Afterwards {
    Unchanged, // the administrator's entry, exactly as it was
    Gone,      // deleted, and the answer came past the kernel
    Relearned, // deleted, then resolved afresh by the kernel
    StillOld,  // not deleted (no right to): the kernel's cache answered
};

struct StaticCase {
    const char* name;
    // As set by ip neigh: permanent or noarp with StaticMac; stale with OldMac, as the kernel
    // keeps what it learned of the earlier instrument.
    const char* nud;
    Rights rights;
    HardwareAddress answer;
    Afterwards afterwards;
    bool asked; // whether anything went out to ask or to reach the address
};

const StaticCase StaticCases[] = {
    // The fresh request goes out on the packet socket all the same, and the instrument answers.
    {"PermanentAsRoot", "permanent", Rights::Root, RealMac, Afterwards::Unchanged, true},
    {"NoArpAsRoot", "noarp", Rights::Root, RealMac, Afterwards::Unchanged, true},
    {"LearnedAsRoot", "stale", Rights::Root, RealMac, Afterwards::Gone, true},
    // On the kernel's path the static entry answers at once, without a packet.
    {"PermanentWithDeletionRight", "permanent", Rights::DeletionOnly, StaticMac,
     Afterwards::Unchanged, false},
    {"NoArpWithDeletionRight", "noarp", Rights::DeletionOnly, StaticMac, Afterwards::Unchanged,
     false},
    {"LearnedWithDeletionRight", "stale", Rights::DeletionOnly, RealMac, Afterwards::Relearned,
     true},
    {"PermanentAsNobody", "permanent", Rights::Nobody, StaticMac, Afterwards::Unchanged, false},
    {"NoArpAsNobody", "noarp", Rights::Nobody, StaticMac, Afterwards::Unchanged, false},
    {"LearnedAsNobody", "stale", Rights::Nobody, OldMac, Afterwards::StillOld, true},
};

void PrintTo(const StaticCase& c, std::ostream* out) {
    *out << c.name;
}

class StaticNeighbourTest : public ::testing::TestWithParam<StaticCase> {
protected:
    void SetUp() override {
        ASSERT_EQ(testbed::This().instruments.at(0).macBytes, Vector(RealMac));
    }

    const std::string address_ = testbed::This().instruments.at(0).address;
    const EntryRemoval removal_{address_ + LanDevice()};
};

TEST_P(StaticNeighbourTest, GetMacAddressDeletesOnlyWhatTheKernelLearned) {
    const StaticCase& c = GetParam();
    const bool isStatic = c.afterwards == Afterwards::Unchanged;
    ASSERT_TRUE(Ip("neigh replace " + address_ + " lladdr " +
                   LinkLayerText(isStatic ? StaticMac : OldMac) + LanDevice() + " nud " + c.nud));
    LinuxNetworkServices services;
    const auto before = Neighbour(services, address_);
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(IsStaticNeighbour(*before), isStatic);

    AskingWatch watch(address_);
    HardwareAddress mac{};
    bool found = false;
    {
        const GivenUp rights(c.rights);
        EXPECT_EQ(LinuxNetworkServices::MayOpenPacketSocket(), c.rights == Rights::Root);
        found = GetMacAddress(services, QString::fromStdString(address_), mac);
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(MacToText(mac).toStdString(), MacToText(c.answer).toStdString());
    EXPECT_EQ(watch.Frames() > 0, c.asked);

    const auto after = Neighbour(services, address_);
    switch (c.afterwards) {
    case Afterwards::Unchanged:
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->interfaceIndex, before->interfaceIndex);
        EXPECT_EQ(after->hardwareAddress, before->hardwareAddress);
        EXPECT_EQ(after->state, before->state);
        break;
    case Afterwards::Gone:
        EXPECT_FALSE(after.has_value());
        break;
    case Afterwards::Relearned:
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->hardwareAddress, Vector(RealMac));
        EXPECT_NE(after->state & NUD_REACHABLE, 0);
        break;
    case Afterwards::StillOld:
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->hardwareAddress, Vector(OldMac));
        EXPECT_FALSE(IsStaticNeighbour(*after));
        break;
    }
}
INSTANTIATE_TEST_SUITE_P(Rows, StaticNeighbourTest, ::testing::ValuesIn(StaticCases),
                         pondrel::testing::CaseName{});

// One address may have an entry on each of two links. What a deletion checks is the kernel's
// own entry of the row's link, not the first of the address, nor the state in the caller's copy.
TEST(StaticNeighbourNetTest, DeletionChecksTheEntryOfTheRowsOwnLink) {
    ASSERT_FALSE(testbed::This().extraInterfaces.empty());
    const std::string address = testbed::This().instruments.at(0).address;
    const std::string otherDevice = " dev " + testbed::This().extraInterfaces.at(0);
    const EntryRemoval lanRemoval(address + LanDevice());
    const EntryRemoval otherRemoval(address + otherDevice);
    ASSERT_TRUE(Ip("neigh replace " + address + " lladdr " + LinkLayerText(StaticMac) +
                   LanDevice() + " nud permanent"));
    ASSERT_TRUE(Ip("neigh replace " + address + " lladdr " + LinkLayerText(OldMac) + otherDevice +
                   " nud stale"));
    LinuxNetworkServices services;
    const auto table = services.NeighbourTable();
    ASSERT_TRUE(table.has_value());
    const int lan = static_cast<int>(if_nametoindex(testbed::This().lanInterface.c_str()));
    const int other =
        static_cast<int>(if_nametoindex(testbed::This().extraInterfaces.at(0).c_str()));
    auto permanent = NeighbourEntry(*table, lan, Address(address));
    const auto learned = NeighbourEntry(*table, other, Address(address));
    ASSERT_TRUE(permanent.has_value());
    ASSERT_TRUE(learned.has_value());

    permanent->state = NUD_STALE;
    EXPECT_FALSE(services.DeleteNeighbour(*permanent));
    EXPECT_TRUE(services.DeleteNeighbour(*learned));

    const auto now = services.NeighbourTable();
    ASSERT_TRUE(now.has_value());
    const auto kept = NeighbourEntry(*now, lan, Address(address));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->state, NUD_PERMANENT);
    EXPECT_EQ(kept->hardwareAddress, Vector(StaticMac));
    EXPECT_FALSE(NeighbourEntry(*now, other, Address(address)).has_value());
}

} // namespace
} // namespace pondrel
