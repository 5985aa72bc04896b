#pragma once

// The instrument's UDP side: on port 2002, bound to every local address so that broadcasts
// reach it, it answers the request "version" with the model and version and the request
// "codepage" with its code page, each exactly as configured. Requests are compared whole;
// anything else is ignored. Misbehaviour on demand: silence per request kind, every reply
// twice, replies late, or a flood of replies to the requester without pause.

#include "tools/zqsim/event_loop.h"
#include "tools/zqsim/log.h"

#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>

namespace zqsim {

struct UdpOptions {
    std::uint16_t port = 2002;
    std::string versionReply = "ZQ85,1.05";
    bool echo = false; // answer "version" with the request itself, as older instruments do
    std::string codePageReply = "932";
    bool silentVersion = false;
    bool silentCodePage = false;
    bool twice = false;
    std::chrono::milliseconds delay{0};
    // After an answered request, the reply again and again for this long; zero: until stopped.
    std::optional<std::chrono::milliseconds> flood;
};

class UdpSide {
public:
    // Binds the port; throws std::system_error when it cannot.
    UdpSide(EventLoop& loop, const UdpOptions& options, Log& log);
    ~UdpSide();
    UdpSide(const UdpSide&) = delete;
    UdpSide& operator=(const UdpSide&) = delete;

    std::uint16_t Port() const { return port_; }

private:
    void OnReadable();
    void Answer(const std::string& reply, const sockaddr_in& requester);
    void SendOne(const std::string& reply, const sockaddr_in& requester);
    void StartFlood(const std::string& reply, const sockaddr_in& requester);
    void FloodTurn();

    EventLoop& loop_;
    UdpOptions options_;
    Log& log_;
    int fd_ = -1;
    std::uint16_t port_ = 0;

    struct Flood {
        std::string reply;
        sockaddr_in requester{};
        std::optional<std::chrono::steady_clock::time_point> end;
        EventLoop::Id turn = 0;
        std::uint64_t sent = 0;
    };
    std::optional<Flood> flood_;
};

} // namespace zqsim
