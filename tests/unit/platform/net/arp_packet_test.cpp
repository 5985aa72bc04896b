/*
 * Tests the ARP packet helpers. ArpRequest must build the 28-byte request with sender and target
 * in network byte order. ParseArpReply must give the sender's hardware address only for an
 * Ethernet/IPv4 reply from the address asked for, and must ignore any frame padding after the
 * packet. Each refused case changes one byte of Reply() or cuts it to a shorter size.
 */
#include "platform/net/arp_packet.h"
#include "tests/support/case_name.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <vector>

namespace pondrel {
namespace {

// inet_addr gives the address already in network byte order, the order in which its bytes appear
// in the packet.
Ipv4 Address(const char* dotted) {
    return inet_addr(dotted);
}

const EthernetAddress Instrument{0x0A, 0x52, 0xE7, 0x03, 0x01, 0x02};

TEST(ArpRequestTest, CarriesSenderAndTargetInWireOrder) {
    const auto packet = ArpRequest({0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, Address("192.168.0.10"),
                                   Address("192.168.0.21"));
    // In a request the target's hardware address is left as six zero bytes.
    const std::array<std::uint8_t, 28> expected{
        0x00, 0x01, 0x08, 0x00, 6,    4,    0x00, 0x01,         // Ethernet, IPv4, request
        0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 192,  168,  0, 10,  // sender
        0,    0,    0,    0,    0,    0,    192,  168,  0, 21}; // target
    EXPECT_EQ(packet, expected);
}

// A reply from 192.168.0.21 with the instrument's hardware address, to 192.168.0.10.
std::vector<std::uint8_t> Reply() {
    // Bytes 6 and 7 hold operation 2, a reply; the sender's hardware and IPv4 addresses are at 8
    // and 14, and the target's at 18 and 24.
    return {0x00, 0x01, 0x08, 0x00, 6,    4,    0x00, 0x02, 0x0A, 0x52, 0xE7, 0x03, 0x01, 0x02,
            192,  168,  0,    21,   0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 192,  168,  0,    10};
}

struct ReplyCase {
    const char* name;
    std::size_t offset; // byte to change, or the new size when shorten is set
    std::uint8_t value;
    bool shorten;
};

class ArpReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST(ArpReplyParseTest, GivesTheSendersHardwareAddress) {
    auto packet = Reply();
    EXPECT_EQ(ParseArpReply(packet, Address("192.168.0.21")), Instrument);
    // Ethernet frames are padded to 60 bytes; the padding is no part of the reply.
    packet.resize(46, 0);
    EXPECT_EQ(ParseArpReply(packet, Address("192.168.0.21")), Instrument);
}

TEST_P(ArpReplyTest, RefusesWhatIsNoReplyFromTheTarget) {
    auto packet = Reply();
    if (GetParam().shorten) {
        // Here offset is the new length, so 0 gives an empty packet and 27 cuts the last byte of
        // the target's address.
        packet.resize(GetParam().offset);
    } else {
        packet[GetParam().offset] = GetParam().value;
    }
    EXPECT_EQ(ParseArpReply(packet, Address("192.168.0.21")), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Rows, ArpReplyTest,
                         ::testing::Values(ReplyCase{"Request", 7, 1, false},
                                           ReplyCase{"OtherSender", 17, 22, false},
                                           ReplyCase{"HardwareTypeNotEthernet", 1, 6, false},
                                           ReplyCase{"ProtocolNotIpv4", 2, 0x86, false},
                                           ReplyCase{"HardwareLengthNotSix", 4, 8, false},
                                           ReplyCase{"ProtocolLengthNotFour", 5, 16, false},
                                           ReplyCase{"CutInTheTargetsAddress", 27, 0, true},
                                           ReplyCase{"HeaderOnly", 8, 0, true},
                                           ReplyCase{"CutInTheHeader", 7, 0, true},
                                           ReplyCase{"Empty", 0, 0, true}),
                         pondrel::testing::CaseName{});

} // namespace
} // namespace pondrel
