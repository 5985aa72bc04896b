# What finding the instrument needs of the system, on Linux, window-free: the address and
# neighbour tables, ARP requests and the UDP client of the discovery exchanges.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBNL_ROUTE REQUIRED IMPORTED_TARGET libnl-route-3.0)

# The code page 932 texts of the UDP exchanges (Qt Core's texts through glibc's iconv).
pondrel_core_library(pondrel_text_encoding SOURCES sjis_encoding.cpp LIBS Qt6::Core)
target_link_libraries(pondrel_text_encoding PRIVATE pondrel_qt_settings)

# The bytes of ARP requests and replies: no dependencies, fuzzed on their own.
pondrel_core_library(pondrel_arp SOURCES arp_packet.cpp)

pondrel_core_library(pondrel_network
    SOURCES
        linux_network_services.cpp
        socket_udp_client.cpp
    LIBS pondrel_arp pondrel_text_encoding Qt6::Core)
target_link_libraries(pondrel_network PRIVATE PkgConfig::LIBNL_ROUTE pondrel_qt_settings)
