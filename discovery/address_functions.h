#pragma once

// The network-address functions: the PC's own IPv4 addresses as text lines, the local-subnet
// test, the hardware address of a neighbour by a fresh ARP request, a hardware address as text,
// and the instrument model that a hardware address names. Each reads the system afresh through
// the NetworkServices it is given, keeps nothing, raises nothing (a failure is its plain
// result) and blocks its caller until the system has answered.

#include "platform/net/network_services.h"

#include <array>
#include <cstdint>

#include <QString>
#include <QStringList>

namespace pondrel {

using HardwareAddress = std::array<std::uint8_t, 6>;

// The first three bytes of the hardware addresses of the two instrument families: the older
// instruments (ZQ-40 to ZQ-93, the fourth byte names the model) and the ZQ-85.
using HardwarePrefix = std::array<std::uint8_t, 3>;
inline constexpr HardwarePrefix OlderFamilyPrefix = {0x0A, 0x52, 0xE7};
inline constexpr HardwarePrefix Zq85FamilyPrefix = {0x0A, 0x6C, 0x3D};

// True when the hardware address begins with the prefix.
constexpr bool HasPrefix(const HardwareAddress& hardwareAddress, const HardwarePrefix& prefix) {
    return hardwareAddress[0] == prefix[0] && hardwareAddress[1] == prefix[1] &&
           hardwareAddress[2] == prefix[2];
}

// The address of a dotted-decimal text in network byte order, as inet_addr reads it;
// 255.255.255.255 for a text that is no address.
Ipv4 InetAddr(const QString& text);
// The dotted-decimal text of an address in network byte order.
QString InetNtoa(Ipv4 address);

// Empties the list, then adds one line "address,mask,broadcast" per local IPv4 address, in the
// system's order, loopback included. An address table that cannot be read leaves it empty.
void GetLocalAddrList(NetworkServices& services, QStringList& list);

// True when the address lies in the subnet of a local address (rows with mask 0 never count).
bool IsLocalSubnet(NetworkServices& services, const QString& address);

// True when the neighbour table holds a row for the address; the row is then copied whole.
bool FindArpEntry(NetworkServices& services, Ipv4 address, NeighbourRow& row);

// Deletes the cached neighbour entry of the address, unless an administrator made it static
// (a refusal is ignored), then asks by a fresh ARP request. True when a 6-byte answer came; it
// is written to hardwareAddress, which is left untouched otherwise.
bool GetMacAddress(NetworkServices& services, const QString& address,
                   HardwareAddress& hardwareAddress);

// "0A-52-E7-03-01-02": two upper-case hexadecimal digits a byte, joined by hyphens.
QString MacToText(const HardwareAddress& hardwareAddress);

// The model name with its unit number ("ZQ-62 No.258"), "ZQ-85", the hardware-address text,
// or "" when no ARP answer came.
QString GetModelName(NetworkServices& services, const QString& address);

} // namespace pondrel
