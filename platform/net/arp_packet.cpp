/*
 * Builds the 28-byte ARP request and checks a reply, both in network byte order. The request is
 * written field by field, the numbers through a big-endian helper, and the addresses are copied as
 * they are held, already in network order. The reply's fixed header is checked first, then its
 * size against the address lengths it states, before any address is read.
 */
#include "platform/net/arp_packet.h"

#include "base/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace pondrel {

namespace {

constexpr std::uint16_t HardwareEthernet = 1;
constexpr std::uint16_t ProtocolIpv4 = 0x0800;
constexpr std::uint16_t OperationRequest = 1;
constexpr std::uint16_t OperationReply = 2;
constexpr std::size_t HeaderSize = 8;

// Writes the high byte first: 0x0800 becomes 0x08, 0x00.
void PutBigEndian16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

std::array<std::uint8_t, 28> ArpRequest(const EthernetAddress& senderHardware, Ipv4 senderAddress,
                                        Ipv4 target) {
    std::array<std::uint8_t, 28> packet{};
    PutBigEndian16(&packet[0], HardwareEthernet);                        // hardware type
    PutBigEndian16(&packet[2], ProtocolIpv4);                            // protocol type
    packet[4] = 6;                                                       // hardware address length
    packet[5] = 4;                                                       // protocol address length
    PutBigEndian16(&packet[6], OperationRequest);                        // operation
    std::copy(senderHardware.begin(), senderHardware.end(), &packet[8]); // sender hardware
    std::memcpy(&packet[14], &senderAddress, 4); // sender protocol address (network order)
    // bytes 18 to 23: target hardware address, unknown
    std::memcpy(&packet[24], &target, 4); // target protocol address
    return packet;
}

std::optional<EthernetAddress> ParseArpReply(std::span<const std::uint8_t> packet, Ipv4 target) {
    if (packet.size() < HeaderSize) {
        return std::nullopt;
    }
    const std::uint8_t* p = packet.data();
    const std::size_t hardwareLength = p[4];
    const std::size_t protocolLength = p[5];
    if (ReadBigEndian16(packet, 0) != HardwareEthernet ||
        ReadBigEndian16(packet, 2) != ProtocolIpv4 || hardwareLength != 6 || protocolLength != 4 ||
        ReadBigEndian16(packet, 6) != OperationReply) {
        return std::nullopt;
    }
    // Sender hardware and protocol address, then the target's pair.
    if (packet.size() < HeaderSize + 2 * (hardwareLength + protocolLength)) {
        return std::nullopt;
    }
    Ipv4 sender = 0;
    // With the lengths fixed at 6 and 4, the sender's protocol address starts at 8 + 6 = 14, and
    // the size check above asks for 8 + 2 × 10 = 28 bytes.
    std::memcpy(&sender, p + HeaderSize + hardwareLength, 4);
    if (sender != target) {
        return std::nullopt;
    }
    EthernetAddress hardware{};
    // The sender hardware address, bytes 8 to 13, is the answer.
    std::copy_n(p + HeaderSize, hardware.size(), hardware.begin());
    return hardware;
}

} // namespace pondrel
