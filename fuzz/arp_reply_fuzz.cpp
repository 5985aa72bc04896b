// Arbitrary bytes as an ARP reply, the first four naming the address asked for. The parser reads
// only what is there, and what it gives is the reply's sender hardware field.
#include "platform/net/arp_packet.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    pondrel::Ipv4 target = 0;
    std::memcpy(&target, data, 4);
    const std::span<const std::uint8_t> packet(data + 4, size - 4);
    if (const auto hardware = pondrel::ParseArpReply(packet, target)) {
        if (packet.size() < 28 || std::memcmp(hardware->data(), packet.data() + 8, 6) != 0 ||
            std::memcmp(packet.data() + 14, &target, 4) != 0) {
            std::abort();
        }
    }
    return 0;
}
