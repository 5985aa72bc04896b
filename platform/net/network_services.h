#pragma once

// What the network-address functions need of the system: its IPv4 address table, its neighbour
// (ARP) table, the deletion of one neighbour entry, and an ARP request. LinuxNetworkServices
// (platform/net/linux_network_services.h) asks the kernel; unit tests hand in a fake. Each call
// reads the system afresh, keeps nothing, and blocks its caller until the system has answered.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pondrel {

// An IPv4 address or mask in network byte order, as inet_addr gives it: the first octet of the
// dotted form is the lowest-addressed byte of the value in memory.
using Ipv4 = std::uint32_t;

// One row of the local address table.
struct AddressRow {
    Ipv4 address = 0;
    Ipv4 mask = 0;
    // The interface's broadcast address; 0 where it has none. GetLocalAddrList writes it into
    // its lines, but nothing that the program decides depends on it.
    Ipv4 broadcast = 0;
};

// One row of the neighbour table, copied whole.
struct NeighbourRow {
    int interfaceIndex = 0;
    Ipv4 address = 0;
    // As long as the system's row says: 6 bytes for Ethernet, none for an incomplete entry.
    std::vector<std::uint8_t> hardwareAddress;
    // The kernel's neighbour state (NUD_* bits); 0 where the system gives none.
    std::uint16_t state = 0;
};

// What an ARP request brought back: the bytes of the hardware address and how many of them the
// answer carried (6 for Ethernet).
struct ArpAnswer {
    std::array<std::uint8_t, 8> bytes{};
    int length = 0;
};

class NetworkServices {
public:
    virtual ~NetworkServices() = default;

    // The local IPv4 addresses in the system's order, loopback included; nullopt when the table
    // cannot be read.
    virtual std::optional<std::vector<AddressRow>> AddressTable() = 0;

    // The neighbour table in the system's order; nullopt when it cannot be read.
    virtual std::optional<std::vector<NeighbourRow>> NeighbourTable() = 0;

    // Removes the row's entry (the one of its interface and address) from the neighbour cache,
    // when the system learned it: a static entry that an administrator set stays exactly as it
    // was. False when the system refused (the program has no right to change the table), the
    // entry was gone, or it is static; callers may ignore it.
    virtual bool DeleteNeighbour(const NeighbourRow& row) = 0;

    // Asks for the hardware address of a neighbour by a fresh request and waits for the answer,
    // at most one second. nullopt when no answer came, and at once, without any request, for an
    // address that lies in no local subnet: no neighbour can answer for it.
    virtual std::optional<ArpAnswer> SendArp(Ipv4 address) = 0;
};

} // namespace pondrel
