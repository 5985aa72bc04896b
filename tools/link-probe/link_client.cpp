// link-client: a window-free client of the instrument link, for tools/link-bench. It connects
// to ADDRESS port 2000 and does what the program does with the link, without a window: the
// receive buffer and queue, the 50 ms drain into the interpreter and the back buffer, the
// setup replies, and a keep-alive every 2 s from the first setup record. On SIGTERM or SIGINT
// (or when the instrument closes the link) it prints
//   link-client: drawn N packets in S s, B bytes received
// and ends with status 0; 1 when it could not connect, 2 on a bad argument.
//
//   link-client [-notimeout|-bw|-wb] [--codepage=N] [--port=N] ADDRESS

#include "app/switches.h"
#include "cg/cg.h"
#include "link/messages.h"
#include "link/packet_queue.h"
#include "render/renderer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
volatile std::sig_atomic_t stopped = 0;

class Link : public pondrel::ReceiveSource, public pondrel::RenderHost {
public:
    explicit Link(int fd) : fd_(fd) {}

    int ReceiveLength() override {
        int readable = 0;
        return ioctl(fd_, FIONREAD, &readable) == 0 ? readable : 0;
    }
    int ReceiveBuf(std::uint8_t* buffer, int count) override {
        const ssize_t n = recv(fd_, buffer, static_cast<std::size_t>(count), MSG_DONTWAIT);
        if (n > 0) {
            received += static_cast<std::uint64_t>(n);
        }
        return n > 0 ? static_cast<int>(n) : -1;
    }

    // As the program's send: one call, the result not looked at.
    void SendToInstrument(const pondrel::OutgoingMessage& message) override {
        [[maybe_unused]] const ssize_t sent =
            send(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    void RestartTimeout() override {}
    void StartKeepAlive() override {
        if (!keepAlive_) {
            keepAlive_ = true;
            nextKeepAlive_ = Clock::now() + std::chrono::seconds(2);
        }
    }
    void FitClientToScreen(int, int) override {}
    void ShowBackBuffer(const pondrel::Surface&) override { ++drawn; }

    void Tick(Clock::time_point now) {
        if (keepAlive_ && now >= nextKeepAlive_) {
            SendToInstrument(pondrel::BuildKeepAlive());
            nextKeepAlive_ += std::chrono::seconds(2);
        }
    }

    std::uint64_t drawn = 0;
    std::uint64_t received = 0;

private:
    int fd_;
    bool keepAlive_ = false;
    Clock::time_point nextKeepAlive_;
};

int Usage(const std::string& why) {
    std::fprintf(stderr,
                 "link-client: %s\nusage: link-client [-notimeout|-bw|-wb] "
                 "[--codepage=N] [--port=N] ADDRESS\n",
                 why.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    pondrel::Parameters switches;
    std::string address;
    unsigned long port = 2000;
    unsigned long codePage = 932;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        char* end = nullptr;
        if (argument.starts_with("--port=")) {
            port = std::strtoul(argv[i] + 7, &end, 10);
            if (*end != '\0' || port == 0 || port > 65535) {
                return Usage("bad port");
            }
        } else if (argument.starts_with("--codepage=")) {
            codePage = std::strtoul(argv[i] + 11, &end, 10);
            if (*end != '\0' || codePage > 65535) {
                return Usage("bad code page");
            }
        } else if (argument.starts_with("-") || argument.starts_with("/")) {
            switches.emplace_back(argument);
        } else if (address.empty()) {
            address = argument;
        } else {
            return Usage("one address only");
        }
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
        return Usage("not a dotted address: " + address);
    }

    struct sigaction action {};
    action.sa_handler = [](int) { stopped = 1; };
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        std::fprintf(stderr, "link-client: cannot connect to %s: %s\n", address.c_str(),
                     std::strerror(errno));
        return 1;
    }
    pondrel::CodePage = static_cast<std::uint16_t>(codePage);
    Link link(fd);
    pondrel::Renderer renderer(pondrel::ReadSwitches(switches).Render(), link);
    pondrel::PacketQueue queue;

    const auto start = Clock::now();
    auto nextDrain = start + std::chrono::milliseconds(50);
    bool open = true;
    while (open && stopped == 0) {
        const auto now = Clock::now();
        if (now >= nextDrain) {
            queue.Drain([](bool) {}, [&](pondrel::PacketItem& item) { renderer.ProcPacket(item); });
            // The program's drain timer starts its 50 ms anew after the drain.
            nextDrain = Clock::now() + std::chrono::milliseconds(50);
            link.Tick(Clock::now());
            continue;
        }
        pollfd entry{fd, POLLIN, 0};
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextDrain - now).count();
        if (poll(&entry, 1, static_cast<int>(wait)) == 1) {
            if (link.ReceiveLength() == 0) {
                char probe = 0;
                open = recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
                continue;
            }
            queue.ClientSocketRead(link);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("link-client: drawn %llu packets in %.1f s, %llu bytes received\n",
                static_cast<unsigned long long>(link.drawn), seconds,
                static_cast<unsigned long long>(link.received));
    close(fd);
    return 0;
}
