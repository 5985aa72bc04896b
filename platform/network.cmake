# What finding the instrument needs of the system, on Linux, window-free: the address and
# neighbour tables, ARP requests and the UDP client of the discovery exchanges.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBNL_ROUTE REQUIRED IMPORTED_TARGET libnl-route-3.0)

# The bytes of ARP requests and replies: no dependencies, fuzzed on their own.
pondrel_core_library(pondrel_arp SOURCES arp_packet.cpp)

pondrel_core_library(pondrel_network
    SOURCES
        linux_network_services.cpp
        socket_udp_client.cpp
    LIBS pondrel_arp pondrel_discovery Qt6::Core)
target_link_libraries(pondrel_network PRIVATE PkgConfig::LIBNL_ROUTE pondrel_qt_settings)
