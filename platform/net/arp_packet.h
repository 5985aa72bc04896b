#pragma once

// The ARP packets of an Ethernet/IPv4 request and its reply (RFC 826), as the Linux network
// services send and read them on a packet socket. A reply comes from the network: it is read
// as hostile bytes, every length checked against what is really there.

#include "platform/net/network_services.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace pondrel {

using EthernetAddress = std::array<std::uint8_t, 6>;

// The 28 bytes of a request from sender (its hardware and IPv4 address) for the target's
// hardware address. The target's hardware address is left zero, as requests carry it.
std::array<std::uint8_t, 28> ArpRequest(const EthernetAddress& senderHardware, Ipv4 senderAddress,
                                        Ipv4 target);

// The hardware address that the target announces when packet is an Ethernet/IPv4 ARP reply
// whose sender is the target; nullopt for anything else (a request, a reply from another
// address, another hardware or protocol type, a packet too short for its stated lengths).
std::optional<EthernetAddress> ParseArpReply(std::span<const std::uint8_t> packet, Ipv4 target);

} // namespace pondrel
