#pragma once

// Small helpers of the platform's network tests.

#include "platform/net/linux_network_services.h"
#include "platform/net/network_services.h"
#include "platform/net/sjis_encoding.h"
#include "platform/net/udp_client.h"
#include "tests/support/net/testbed.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace pondrel::nettest {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline Ipv4 Address(const std::string& dotted) {
    return inet_addr(dotted.c_str());
}

// Host n of the subnet of an address with its prefix ("172.20.1.10/16", 1: 172.20.0.1).
inline std::string SubnetHost(const std::string& cidr, int n) {
    const Ipv4 address = ntohl(Address(cidr.substr(0, cidr.find('/'))));
    const int prefix = std::stoi(cidr.substr(cidr.find('/') + 1));
    const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    in_addr host{};
    host.s_addr = htonl((address & mask) + static_cast<std::uint32_t>(n));
    return inet_ntoa(host);
}

// Host n of the subnet of the PC's LAN address.
inline std::string LanHost(int n) {
    return SubnetHost(testbed::This().pcAddresses.at(1), n);
}

inline std::string LanAddress() {
    const std::string& cidr = testbed::This().pcAddresses.at(1);
    return cidr.substr(0, cidr.find('/'));
}

inline std::vector<std::uint8_t> Bytes(const ArpAnswer& answer) {
    return std::vector<std::uint8_t>(answer.bytes.begin(), answer.bytes.begin() + answer.length);
}

// The kernel's neighbour row for the address, if it has one.
inline std::optional<NeighbourRow> Neighbour(LinuxNetworkServices& services,
                                             const std::string& address) {
    const auto table = services.NeighbourTable();
    EXPECT_TRUE(table.has_value());
    if (table) {
        for (const NeighbourRow& row : *table) {
            if (row.address == Address(address)) {
                return row;
            }
        }
    }
    return std::nullopt;
}

struct Reply {
    std::string sender;
    QString text;
    bool operator<(const Reply& other) const {
        return sender != other.sender ? sender < other.sender : text < other.text;
    }
    bool operator==(const Reply& other) const = default;
};

// Receives with the time-out until one receive brings nothing, as the discovery scan does.
inline std::vector<Reply> Collect(UdpClient& client, const SjisEncoding& sjis, int timeoutMs) {
    std::vector<Reply> replies;
    for (;;) {
        QString sender;
        std::uint16_t port = 0;
        const QString text = client.ReceiveString(sender, port, timeoutMs, sjis);
        if (sender.isEmpty()) {
            return replies;
        }
        replies.push_back(Reply{sender.toStdString(), text});
    }
}

inline double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A measured figure, for the notes: printed, never asserted.
inline void Figure(const std::string& what, double milliseconds) {
    std::printf("figure: %s: %.1f ms\n", what.c_str(), milliseconds);
    std::fflush(stdout);
}

} // namespace pondrel::nettest
