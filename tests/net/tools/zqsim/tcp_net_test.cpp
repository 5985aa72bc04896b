// zqsim's TCP side across the test bed, as the program meets it: a stream over the LAN's
// switch, one through the router from the subnet behind it (ended by an orderly close), an
// instrument that refuses and one whose SYNs are dropped. The bed's zqsim processes run with
// the arguments that CMakeLists.txt gives them.
#include "tests/support/net/testbed.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace pondrel;

constexpr std::uint16_t InstrumentPort = 2000;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Logged(const std::string& role, const std::string& part) {
    for (int i = 0; i < 500; ++i) {
        for (const std::string& line : testbed::BedLog(role)) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A non-blocking attempt to the instrument's port 2000.
int Attempt(const std::string& address) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(InstrumentPort);
    inet_pton(AF_INET, address.c_str(), &target.sin_addr);
    connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    return fd;
}

// The attempt's outcome within the time: 0 connected, an errno, or -1 still under way.
int Outcome(int fd, int milliseconds) {
    pollfd entry{fd, POLLOUT, 0};
    if (poll(&entry, 1, milliseconds) == 0) {
        return -1;
    }
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

std::string ReadUntilEnd(int fd, std::size_t most) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < most) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 5000) != 1) {
            break;
        }
        const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, most - bytes.size()), 0);
        if (n <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::string LanAddress() {
    const std::string& cidr = testbed::This().pcAddresses.at(1);
    return cidr.substr(0, cidr.find('/'));
}

TEST(ZqsimTcpNetTest, StreamsAcrossTheSwitch) {
    const int fd = Attempt(testbed::This().instruments.at(0).address);
    ASSERT_EQ(Outcome(fd, 5000), 0);
    const std::string stream = ReadFile(GOLDEN_DIR "/colour16.stream");
    std::string expected = stream + stream;
    const std::string received = ReadUntilEnd(fd, expected.size());
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    close(fd);
    EXPECT_TRUE(Logged("i1", "tcp " + LanAddress() + ":"));
}

TEST(ZqsimTcpNetTest, StreamsThroughTheRouterAndClosesInOrder) {
    ASSERT_TRUE(testbed::This().far);
    const int fd = Attempt(testbed::This().far->address);
    ASSERT_EQ(Outcome(fd, 5000), 0);
    // All of mono.stream, then the orderly close: the read ends with no error.
    EXPECT_TRUE(ReadUntilEnd(fd, 1 << 20) == ReadFile(GOLDEN_DIR "/mono.stream"));
    char byte = 0;
    EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT), 0);
    close(fd);
    // The far instrument sees the PC's own address: routed, not translated.
    EXPECT_TRUE(Logged("far", "tcp " + LanAddress() + ":"));
    EXPECT_TRUE(Logged("far", "closed at the stream's end; sent 3 packets, 140 bytes"));
}

TEST(ZqsimTcpNetTest, RefusedAtOnceAndBlackholedWithoutAnswer) {
    const int refused = Attempt(testbed::This().instruments.at(2).address);
    EXPECT_EQ(Outcome(refused, 5000), ECONNREFUSED);
    close(refused);
    // The kernel's first SYN retry comes after a second; there is no answer to it either.
    const int hanging = Attempt(testbed::This().instruments.at(1).address);
    EXPECT_EQ(Outcome(hanging, 1500), -1);
    close(hanging);
}

} // namespace

int main(int argc, char** argv) {
    return testbed::RunNetTests(argc, argv);
}
