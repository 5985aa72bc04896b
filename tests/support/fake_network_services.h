#pragma once

// A NetworkServices without a system: tables and ARP answers are what the test puts in, and the
// calls that change or ask the network are recorded in order, as texts such as
// "delete 192.168.0.5" and "arp 192.168.0.5", so a test can see that a cached entry went before
// the request. Addresses are built here byte by byte, independently of the functions under test.
// Given a clock, each ARP request takes arpDelay on it, so that a scan's timing is exact.
//
//   FakeNetworkServices net;
//   net.addresses = {{Ip(127, 0, 0, 1), Ip(255, 0, 0, 0)}};
//   net.AnswerArp(Ip(192, 168, 0, 21), {0x0A, 0x52, 0xE7, 0x03, 0x01, 0x2C});
//   net.CacheNeighbour(Ip(192, 168, 0, 21), {0x0A, 0x52, 0xE7, 0x03, 0x01, 0x2C});

#include "platform/net/network_services.h"
#include "tests/support/fake_clock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace pondrel::testing {

// The address a.b.c.d in network byte order.
constexpr Ipv4 Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::bit_cast<Ipv4>(std::array<std::uint8_t, 4>{a, b, c, d});
}

// The address of a dotted text in network byte order; 0 for a text that is none.
inline Ipv4 Ip(std::string_view dotted) {
    in_addr parsed{};
    return inet_pton(AF_INET, std::string(dotted).c_str(), &parsed) == 1 ? parsed.s_addr : 0;
}
inline Ipv4 Ip(const char* dotted) {
    return Ip(std::string_view(dotted));
}
inline Ipv4 Ip(const QString& dotted) {
    return Ip(dotted.toStdString());
}

inline std::string DottedText(Ipv4 address) {
    const auto bytes = std::bit_cast<std::array<std::uint8_t, 4>>(address);
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
           std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

class FakeNetworkServices : public NetworkServices {
public:
    FakeNetworkServices() = default;
    explicit FakeNetworkServices(FakeClock& clock) : clock_(&clock) {}

    // nullopt: the table cannot be read.
    std::optional<std::vector<AddressRow>> addresses = std::vector<AddressRow>{};
    std::optional<std::vector<NeighbourRow>> neighbours = std::vector<NeighbourRow>{};
    // What SendArp answers, by address; an address without an entry gets no answer.
    std::map<Ipv4, ArpAnswer> arpAnswers;
    // False: every deletion is refused, as for a program without the right to change the table.
    bool deletionAllowed = true;
    // How long each ARP request takes on the clock, when there is one.
    Milliseconds arpDelay{0};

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

    // Adds a local address row "address/mask".
    void AddAddress(std::string_view address, std::string_view mask = "255.255.255.0") {
        addresses->push_back({Ip(address), Ip(mask), 0});
    }

    // The addresses asked for by ARP, in order, as dotted text.
    std::vector<QString> ArpRequests() const {
        std::vector<QString> requests;
        for (const std::string& call : calls) {
            if (call.starts_with("arp ")) {
                requests.push_back(QString::fromStdString(call.substr(4)));
            }
        }
        return requests;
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
        if (clock_ != nullptr) {
            clock_->Advance(arpDelay);
        }
        calls.push_back("arp " + DottedText(address));
        const auto found = arpAnswers.find(address);
        if (found == arpAnswers.end()) {
            return std::nullopt;
        }
        return found->second;
    }

private:
    FakeClock* clock_ = nullptr;
};

} // namespace pondrel::testing
