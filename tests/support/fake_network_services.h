#pragma once

// A NetworkServices without a system: tables and ARP answers are what the test puts in, and the
// calls that change or ask the network are recorded in order, as texts such as
// "delete 192.168.0.5" and "arp 192.168.0.5", so a test can see that a cached entry went before
// the request. Addresses are built here byte by byte, independently of the functions under test.
//
//   FakeNetworkServices net;
//   net.addresses = {{Ip(127, 0, 0, 1), Ip(255, 0, 0, 0)}};
//   net.AnswerArp(Ip(192, 168, 0, 21), {0x0A, 0x52, 0xE7, 0x03, 0x01, 0x2C});
//   net.CacheNeighbour(Ip(192, 168, 0, 21), {0x0A, 0x52, 0xE7, 0x03, 0x01, 0x2C});

#include "platform/net/network_services.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pondrel::testing {

// The address a.b.c.d in network byte order.
constexpr Ipv4 Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::bit_cast<Ipv4>(std::array<std::uint8_t, 4>{a, b, c, d});
}

inline std::string DottedText(Ipv4 address) {
    const auto bytes = std::bit_cast<std::array<std::uint8_t, 4>>(address);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

class FakeNetworkServices : public NetworkServices {
public:
    // nullopt: the table cannot be read.
    std::optional<std::vector<AddressRow>> addresses = std::vector<AddressRow>{};
    std::optional<std::vector<NeighbourRow>> neighbours = std::vector<NeighbourRow>{};
    // What SendArp answers, by address; an address without an entry gets no answer.
    std::map<Ipv4, ArpAnswer> arpAnswers;
    // False: every deletion is refused, as for a program without the right to change the table.
    bool deletionAllowed = true;

    // "delete A" for each DeleteNeighbour, "arp A" for each SendArp, in the order of the calls.
    std::vector<std::string> calls;
    int addressTableReads = 0;
    int neighbourTableReads = 0;

    void AnswerArp(Ipv4 address, const std::array<std::uint8_t, 6>& hardwareAddress) {
        ArpAnswer answer;
        std::copy(hardwareAddress.begin(), hardwareAddress.end(), answer.bytes.begin());
        answer.length = 6;
        arpAnswers[address] = answer;
    }

    void CacheNeighbour(Ipv4 address, const std::vector<std::uint8_t>& hardwareAddress,
                        int interfaceIndex = 2) {
        NeighbourRow row;
        row.interfaceIndex = interfaceIndex;
        row.address = address;
        row.hardwareAddress = hardwareAddress;
        neighbours->push_back(row);
    }

    std::optional<std::vector<AddressRow>> AddressTable() override {
        ++addressTableReads;
        return addresses;
    }

    std::optional<std::vector<NeighbourRow>> NeighbourTable() override {
        ++neighbourTableReads;
        return neighbours;
    }

    bool DeleteNeighbour(const NeighbourRow& row) override {
        calls.push_back("delete " + DottedText(row.address));
        if (!deletionAllowed || !neighbours) {
            return false;
        }
        const auto found =
            std::find_if(neighbours->begin(), neighbours->end(), [&row](const NeighbourRow& r) {
                return r.address == row.address && r.interfaceIndex == row.interfaceIndex;
            });
        if (found == neighbours->end()) {
            return false;
        }
        neighbours->erase(found);
        return true;
    }

    std::optional<ArpAnswer> SendArp(Ipv4 address) override {
        calls.push_back("arp " + DottedText(address));
        const auto found = arpAnswers.find(address);
        if (found == arpAnswers.end()) {
            return std::nullopt;
        }
        return found->second;
    }
};

} // namespace pondrel::testing
