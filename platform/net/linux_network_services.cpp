#include "platform/net/linux_network_services.h"

#include "base/deadline.h"
#include "base/file_descriptor.h"
#include "platform/net/arp_packet.h"

#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/rtnetlink.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netlink/netlink.h>
#include <netlink/route/neighbour.h>
#include <netlink/socket.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace pondrel {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto ArpWait = std::chrono::milliseconds(1000);
// Without a notification, the kernel's table is read again after this long all the same.
constexpr auto KernelPollInterval = std::chrono::milliseconds(100);
constexpr std::uint16_t DiscardPort = 9;

struct LocalAddress {
    std::string device;
    Ipv4 address = 0;
    Ipv4 mask = 0;
    Ipv4 broadcast = 0;
    unsigned flags = 0;
};

struct Link {
    int index = 0;
    unsigned short hardwareType = 0;
    std::vector<std::uint8_t> hardware;
};

struct Interfaces {
    std::vector<LocalAddress> addresses; // in the kernel's order
    std::map<std::string, Link> links;   // by device name
};

Ipv4 AddressOf(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) {
        return 0;
    }
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    return in.sin_addr.s_addr;
}

// The IPv4 addresses and the links of the system, from one reading of getifaddrs.
std::optional<Interfaces> ReadInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    Interfaces interfaces;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_name == nullptr) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            sockaddr_ll ll{};
            std::memcpy(&ll, entry->ifa_addr, sizeof ll);
            Link link;
            link.index = ll.sll_ifindex;
            link.hardwareType = ll.sll_hatype;
            const std::size_t length = std::min<std::size_t>(ll.sll_halen, sizeof ll.sll_addr);
            link.hardware.assign(ll.sll_addr, ll.sll_addr + length);
            interfaces.links[entry->ifa_name] = std::move(link);
        } else if (entry->ifa_addr->sa_family == AF_INET) {
            LocalAddress row;
            // An address's label is its device's name, or that name, a colon and more.
            row.device = entry->ifa_name;
            row.device.erase(std::min(row.device.find(':'), row.device.size()));
            row.address = AddressOf(entry->ifa_addr);
            row.mask = AddressOf(entry->ifa_netmask);
            row.flags = entry->ifa_flags;
            // Without IFF_BROADCAST the same field holds a point-to-point peer.
            if ((entry->ifa_flags & IFF_BROADCAST) != 0) {
                row.broadcast = AddressOf(entry->ifa_broadaddr);
            }
            interfaces.addresses.push_back(row);
        }
    }
    return interfaces;
}

// Where an ARP request for an address goes: the local address whose subnet holds it, on its
// link.
struct Asking {
    LocalAddress local;
    Link link;
};

std::optional<Asking> WhereToAsk(const Interfaces& interfaces, Ipv4 address) {
    for (const LocalAddress& local : interfaces.addresses) {
        if (local.address == address) {
            return std::nullopt; // our own address: no neighbour answers for it
        }
    }
    const auto holder =
        std::find_if(interfaces.addresses.begin(), interfaces.addresses.end(),
                     [address](const LocalAddress& local) {
                         return local.mask != 0 && ((address ^ local.address) & local.mask) == 0;
                     });
    if (holder == interfaces.addresses.end()) {
        return std::nullopt;
    }
    // The subnet's own network and broadcast addresses name no neighbour (in subnets that have
    // them: /31 and /32 have none).
    const Ipv4 host = address & ~holder->mask;
    if (std::popcount(holder->mask) <= 30 && (host == 0 || host == ~holder->mask)) {
        return std::nullopt;
    }
    if ((holder->flags & IFF_UP) == 0 || (holder->flags & (IFF_LOOPBACK | IFF_NOARP)) != 0) {
        return std::nullopt;
    }
    const auto link = interfaces.links.find(holder->device);
    if (link == interfaces.links.end() || link->second.hardwareType != ARPHRD_ETHER ||
        link->second.hardware.size() != 6) {
        return std::nullopt;
    }
    return Asking{*holder, link->second};
}

ArpAnswer AnswerOf(const std::uint8_t* hardware) {
    ArpAnswer answer;
    std::copy_n(hardware, 6, answer.bytes.begin());
    answer.length = 6;
    return answer;
}

// Waits until fd is readable or the time is up; false when the time is up first.
bool WaitReadable(int fd, Clock::time_point until) {
    for (;;) {
        const int timeout = MillisecondsUntil(until);
        if (timeout <= 0) {
            return false;
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, timeout);
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

std::optional<ArpAnswer> AskByOwnRequest(int fd, const Asking& asking, Ipv4 target,
                                         Clock::time_point deadline) {
    sockaddr_ll self{};
    self.sll_family = AF_PACKET;
    self.sll_protocol = htons(ETH_P_ARP);
    self.sll_ifindex = asking.link.index;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) {
        return std::nullopt;
    }
    EthernetAddress hardware{};
    std::copy_n(asking.link.hardware.begin(), hardware.size(), hardware.begin());
    const auto request = ArpRequest(hardware, asking.local.address, target);
    sockaddr_ll everyone = self;
    everyone.sll_halen = 6;
    std::fill_n(everyone.sll_addr, 6, 0xFF);
    if (::sendto(fd, request.data(), request.size(), 0,
                 reinterpret_cast<const sockaddr*>(&everyone),
                 sizeof everyone) != static_cast<ssize_t>(request.size())) {
        return std::nullopt;
    }
    std::uint8_t packet[1514];
    while (WaitReadable(fd, deadline)) {
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd, packet, sizeof packet, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        // The socket also sees our own request go out, and ARP of other links until it was
        // bound.
        if (from.sll_pkttype == PACKET_OUTGOING || from.sll_ifindex != asking.link.index) {
            continue;
        }
        if (const auto reply =
                ParseArpReply(std::span(packet, static_cast<std::size_t>(n)), target)) {
            return AnswerOf(reply->data());
        }
    }
    return std::nullopt;
}

using NetlinkSocket = std::unique_ptr<nl_sock, decltype(&::nl_socket_free)>;

NetlinkSocket ConnectRoute() {
    NetlinkSocket socket(::nl_socket_alloc(), &::nl_socket_free);
    if (socket && ::nl_connect(socket.get(), NETLINK_ROUTE) < 0) {
        socket.reset();
    }
    return socket;
}

// A socket that becomes readable whenever the kernel's neighbour table changes; null when the
// system refuses one (the table is then read at each poll interval).
NetlinkSocket WatchNeighbours() {
    NetlinkSocket socket(::nl_socket_alloc(), &::nl_socket_free);
    if (!socket) {
        return socket;
    }
    ::nl_socket_disable_seq_check(socket.get());
    if (::nl_connect(socket.get(), NETLINK_ROUTE) < 0 ||
        ::nl_socket_add_membership(socket.get(), RTNLGRP_NEIGH) < 0) {
        socket.reset();
    }
    return socket;
}

void Drain(int fd) {
    std::uint8_t buffer[8192];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // ENOBUFS: notifications were lost; the table is read afresh all the same.
        if (n <= 0 && !(n < 0 && errno == ENOBUFS)) {
            return;
        }
    }
}

std::optional<NeighbourRow> FindNeighbour(LinuxNetworkServices& services, int interfaceIndex,
                                          Ipv4 address) {
    const auto table = services.NeighbourTable();
    if (!table) {
        return std::nullopt;
    }
    return NeighbourEntry(*table, interfaceIndex, address);
}

std::optional<ArpAnswer> AskTheKernel(LinuxNetworkServices& services, const Asking& asking,
                                      Ipv4 target, Clock::time_point deadline) {
    const int index = asking.link.index;
    if (const auto entry = FindNeighbour(services, index, target); entry && AnswersAtOnce(*entry)) {
        return AnswerOf(entry->hardwareAddress.data());
    }
    // Watch before sending, so that no change of the entry is missed.
    const NetlinkSocket watch = WatchNeighbours();
    {
        const FileDescriptor udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in discard{};
        discard.sin_family = AF_INET;
        discard.sin_port = htons(DiscardPort);
        discard.sin_addr.s_addr = target;
        // A failed send leaves the kernel's table as it is; the wait below says what it holds.
        if (udp.valid()) {
            (void)::sendto(udp.get(), "", 0, 0, reinterpret_cast<const sockaddr*>(&discard),
                           sizeof discard);
        }
    }
    for (;;) {
        if (const auto entry = FindNeighbour(services, index, target);
            entry && HoldsHardwareAddress(*entry)) {
            return AnswerOf(entry->hardwareAddress.data());
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        const auto until = std::min(deadline, Clock::now() + KernelPollInterval);
        if (watch) {
            const int fd = ::nl_socket_get_fd(watch.get());
            if (WaitReadable(fd, until)) {
                Drain(fd);
            }
        } else {
            ::poll(nullptr, 0, MillisecondsUntil(until));
        }
    }
}

} // namespace

std::optional<NeighbourRow> NeighbourEntry(const std::vector<NeighbourRow>& table,
                                           int interfaceIndex, Ipv4 address) {
    const auto found = std::find_if(
        table.begin(), table.end(), [interfaceIndex, address](const NeighbourRow& row) {
            return row.interfaceIndex == interfaceIndex && row.address == address;
        });
    if (found == table.end()) {
        return std::nullopt;
    }
    return *found;
}

bool IsStaticNeighbour(const NeighbourRow& row) {
    return (row.state & (NUD_PERMANENT | NUD_NOARP)) != 0;
}

bool HoldsHardwareAddress(const NeighbourRow& row) {
    if (row.hardwareAddress.size() != 6) {
        return false;
    }
    // The kernel makes no-ARP entries of its own for broadcast and multicast addresses, which
    // hold group addresses (the lowest bit of the first byte set); one that names a single
    // station was set by an administrator.
    if ((row.state & NUD_NOARP) != 0) {
        return (row.hardwareAddress[0] & 0x01) == 0;
    }
    // The states of the kernel's own NUD_VALID, which it does not export, less NOARP.
    constexpr std::uint16_t holding =
        NUD_PERMANENT | NUD_REACHABLE | NUD_PROBE | NUD_STALE | NUD_DELAY;
    return (row.state & holding) != 0;
}

bool AnswersAtOnce(const NeighbourRow& row) {
    return HoldsHardwareAddress(row) &&
           (row.state & (NUD_REACHABLE | NUD_PERMANENT | NUD_NOARP)) != 0;
}

std::optional<std::vector<AddressRow>> LinuxNetworkServices::AddressTable() {
    const auto interfaces = ReadInterfaces();
    if (!interfaces) {
        return std::nullopt;
    }
    std::vector<AddressRow> rows;
    rows.reserve(interfaces->addresses.size());
    for (const LocalAddress& local : interfaces->addresses) {
        rows.push_back(AddressRow{local.address, local.mask, local.broadcast});
    }
    return rows;
}

std::optional<std::vector<NeighbourRow>> LinuxNetworkServices::NeighbourTable() {
    const NetlinkSocket socket = ConnectRoute();
    if (!socket) {
        return std::nullopt;
    }
    nl_cache* cache = nullptr;
    if (::rtnl_neigh_alloc_cache(socket.get(), &cache) < 0) {
        return std::nullopt;
    }
    const std::unique_ptr<nl_cache, decltype(&::nl_cache_free)> owner(cache, &::nl_cache_free);
    std::vector<NeighbourRow> rows;
    for (nl_object* object = ::nl_cache_get_first(cache); object != nullptr;
         object = ::nl_cache_get_next(object)) {
        auto* neighbour = reinterpret_cast<rtnl_neigh*>(object);
        nl_addr* destination = ::rtnl_neigh_get_dst(neighbour);
        if (::rtnl_neigh_get_family(neighbour) != AF_INET || destination == nullptr ||
            ::nl_addr_get_len(destination) != 4) {
            continue;
        }
        NeighbourRow row;
        row.interfaceIndex = ::rtnl_neigh_get_ifindex(neighbour);
        std::memcpy(&row.address, ::nl_addr_get_binary_addr(destination), 4);
        if (nl_addr* hardware = ::rtnl_neigh_get_lladdr(neighbour); hardware != nullptr) {
            const auto* bytes =
                static_cast<const std::uint8_t*>(::nl_addr_get_binary_addr(hardware));
            row.hardwareAddress.assign(bytes, bytes + ::nl_addr_get_len(hardware));
        }
        const int state = ::rtnl_neigh_get_state(neighbour);
        row.state = state < 0 ? 0 : static_cast<std::uint16_t>(state);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool LinuxNetworkServices::DeleteNeighbour(const NeighbourRow& row) {
    // An administrator's entry stays exactly as it is, so its state is read first, of the very
    // entry that would go (the same interface and address). The kernel offers no deletion on
    // condition: an entry made static between the reading and the deletion would still go.
    const auto table = NeighbourTable();
    if (!table) {
        return false;
    }
    const auto entry = NeighbourEntry(*table, row.interfaceIndex, row.address);
    if (!entry || IsStaticNeighbour(*entry)) {
        return false;
    }
    const NetlinkSocket socket = ConnectRoute();
    if (!socket) {
        return false;
    }
    const std::unique_ptr<rtnl_neigh, decltype(&::rtnl_neigh_put)> neighbour(::rtnl_neigh_alloc(),
                                                                             &::rtnl_neigh_put);
    Ipv4 address = row.address;
    const std::unique_ptr<nl_addr, decltype(&::nl_addr_put)> destination(
        ::nl_addr_build(AF_INET, &address, sizeof address), &::nl_addr_put);
    if (!neighbour || !destination) {
        return false;
    }
    ::rtnl_neigh_set_ifindex(neighbour.get(), row.interfaceIndex);
    if (::rtnl_neigh_set_dst(neighbour.get(), destination.get()) < 0) {
        return false;
    }
    // Waits for the kernel's acknowledgement: a refusal (no CAP_NET_ADMIN, no such entry) is
    // an error here.
    return ::rtnl_neigh_delete(socket.get(), neighbour.get(), 0) >= 0;
}

std::optional<ArpAnswer> LinuxNetworkServices::SendArp(Ipv4 address) {
    const auto deadline = Clock::now() + ArpWait;
    const auto interfaces = ReadInterfaces();
    if (!interfaces) {
        return std::nullopt;
    }
    const auto asking = WhereToAsk(*interfaces, address);
    if (!asking) {
        return std::nullopt;
    }
    const FileDescriptor packet(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    if (packet.valid()) {
        return AskByOwnRequest(packet.get(), *asking, address, deadline);
    }
    return AskTheKernel(*this, *asking, address, deadline);
}

bool LinuxNetworkServices::MayOpenPacketSocket() {
    const FileDescriptor packet(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    return packet.valid();
}

} // namespace pondrel
