#pragma once

// The network services of the address functions on Linux, window-free:
//
// - AddressTable: the kernel's IPv4 addresses (getifaddrs) in the kernel's order, loopback
//   included; broadcast is the interface's broadcast address, 0 where it has none.
// - NeighbourTable and DeleteNeighbour: the kernel's IPv4 neighbour table over rtnetlink
//   (libnl-route-3). Deleting needs CAP_NET_ADMIN; without it DeleteNeighbour returns false.
//   Only what the kernel learned is deleted: a static entry, which an administrator set with
//   "nud permanent" or "nud noarp", stays exactly as it was, and DeleteNeighbour returns false.
// - SendArp waits at most 1000 ms. It asks only on an Ethernet interface whose subnet holds the
//   address; for any other address (outside every local subnet, one of our own, the subnet's
//   network or broadcast address, a loopback or non-ARP interface) nothing is sent and the
//   answer is nullopt at once. Two ways of asking:
//   - With CAP_NET_RAW (a packet socket can be opened): an ARP request of our own on that
//     interface, and only a reply from that address counts. The kernel's cache plays no part.
//   - Without it: the kernel resolves. A reachable (recently confirmed) or static entry of the
//     kernel's table is the answer at once. Otherwise one empty UDP datagram goes to the
//     address's discard port (9), which makes the kernel resolve an unknown address by ARP and
//     start re-verifying a stale entry; an entry that then holds a hardware address is the
//     answer. A stale entry answers from the kernel's cache: the kernel re-verifies it only
//     after several seconds, longer than the wait, and an entry goes stale within a minute
//     even when its neighbour is there (the usual state of an instrument that sent us its own
//     ARP request just before it answered a broadcast).
//   The program never asks for more rights than it was given.

#include "platform/net/network_services.h"

namespace pondrel {

class LinuxNetworkServices final : public NetworkServices {
public:
    std::optional<std::vector<AddressRow>> AddressTable() override;
    std::optional<std::vector<NeighbourRow>> NeighbourTable() override;
    bool DeleteNeighbour(const NeighbourRow& row) override;
    std::optional<ArpAnswer> SendArp(Ipv4 address) override;

    // Whether this process may open a packet socket, and so SendArp sends ARP requests of its
    // own rather than letting the kernel resolve.
    static bool MayOpenPacketSocket();
};

// How the entries of the kernel's neighbour table are read; NeighbourRow::state holds the
// kernel's NUD_* bits.

// The entry of the address on that interface, out of a table read from the kernel.
std::optional<NeighbourRow> NeighbourEntry(const std::vector<NeighbourRow>& table,
                                           int interfaceIndex, Ipv4 address);

// Set by an administrator (permanent or no-ARP): the kernel never changes such an entry by
// itself, and the program leaves it alone.
bool IsStaticNeighbour(const NeighbourRow& row);

// The entry holds the 6-byte hardware address of a neighbour: the kernel resolved it (and may
// be checking it again), or an administrator set it. The kernel's own no-ARP entries, for
// broadcast and multicast addresses, name no neighbour.
bool HoldsHardwareAddress(const NeighbourRow& row);

// The entry needs no fresh resolution by the kernel: it holds a hardware address that the
// kernel confirmed within its reachable time, or that an administrator set.
bool AnswersAtOnce(const NeighbourRow& row);

} // namespace pondrel
