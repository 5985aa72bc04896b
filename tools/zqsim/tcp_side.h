#pragma once

// The instrument's TCP side: on port 2000 it accepts the program's connections and plays a
// recorded stream to each, once or looping, at a given rate or as fast as the link takes it;
// after a number of packets (or at the end of the stream) it closes in an orderly way, resets,
// or falls silent. Or it refuses every connection (no listener), or lets every attempt hang
// (the kernel drops the SYNs: see Blackhole in tcp_side.cpp). Every message that a client sends
// is logged with the milliseconds since its connection, decoded; nothing is ever answered. Or
// nothing that a client sends is ever read, as with an instrument that has stopped listening:
// the client's messages fill the system's buffers, and a client's close is noticed only when a
// send to it fails.
//
// Clients are not trusted: reads and writes never block, at most one batch of the stream waits
// in zqsim for a client that does not read (the rest waits in the stream), a client that sends
// garbage costs a bounded buffer and a capped number of log lines, and the number of
// connections is capped.

#include "tools/zqsim/event_loop.h"
#include "tools/zqsim/log.h"
#include "tools/zqsim/message_reader.h"
#include "tools/zqsim/stream.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zqsim {

enum class Listening { Accept, Refuse, Blackhole };
enum class Ending { Close, Reset, Silent };

struct TcpOptions {
    bool enabled = true;
    std::uint16_t port = 2000;
    Listening listening = Listening::Accept;
    std::string streamPath; // empty: nothing is sent
    bool loop = false;
    std::uint64_t rate = 0;             // bytes per second; 0: as fast as the link takes them
    std::optional<std::uint64_t> after; // packets, then the ending
    Ending then = Ending::Silent;       // after that many packets, or at the stream's end
    bool reads = true;                  // false: what a client sends is never read
};

class TcpSide {
public:
    static constexpr std::size_t MaxConnections = 64;

    // Reads the stream and listens (or not); throws std::system_error or std::runtime_error.
    TcpSide(EventLoop& loop, const TcpOptions& options, Log& log);
    // Logs what each open connection was sent, and closes it.
    ~TcpSide();
    TcpSide(const TcpSide&) = delete;
    TcpSide& operator=(const TcpSide&) = delete;

    // The port it listens on, or would.
    std::uint16_t Port() const { return port_; }
    // For the ready line: "TCP port N", with how it listens.
    std::string Describe() const;

private:
    using Clock = std::chrono::steady_clock;
    using Id = std::uint64_t;
    enum class State { Playing, Silent, Closing };

    struct Connection {
        int fd = -1;
        std::string peer;
        Clock::time_point start;
        State state = State::Playing;
        MessageReader reader;
        std::size_t next = 0;    // the stream's next piece
        std::uint64_t taken = 0; // pieces taken from the stream
        std::string pending;     // taken, not yet written
        std::size_t written = 0; // of pending
        std::uint64_t bytesSent = 0;
        std::uint64_t packetsSent = 0;
        std::deque<std::uint64_t> pieceEnds; // in bytesSent, of pieces not yet all written
        double tokens = 0;                   // bytes that the rate lets through now
        Clock::time_point refilled;
        std::optional<EventLoop::Id> wait; // until the rate lets the next piece through
        bool watchingWritable = false;
    };

    void Listen();
    void Blackhole();
    void OnAcceptable();
    void OnReadable(Id id);
    void OnWritable(Id id);
    void Pump(Id id);
    // Takes pieces into pending while the batch, the rate and the ending allow; false when the
    // rate holds the next piece back (a wake-up is then set).
    bool Take(Id id, Connection& connection);
    bool Ended(const Connection& connection) const;
    void End(Id id, Connection& connection);
    void Drop(Id id, const std::string& why);
    void Line(const Connection& connection, const std::string& text);
    std::string Sent(const Connection& connection) const;

    EventLoop& loop_;
    TcpOptions options_;
    Log& log_;
    Stream stream_;
    int listener_ = -1;
    std::vector<int> fillers_; // the blackhole's own connections that fill its accept queue
    std::uint16_t port_ = 0;
    Id nextId_ = 1;
    std::map<Id, std::unique_ptr<Connection>> connections_;
};

} // namespace zqsim
