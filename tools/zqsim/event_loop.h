#pragma once

// The one loop of the simulator: poll() over the descriptors of every side (the UDP socket, the
// TCP side's listening and connected sockets), timers, and work that runs at every turn without
// sleeping. SIGTERM and SIGINT end Run() cleanly. Single-threaded;
// callbacks may watch, unwatch, schedule and cancel from inside a callback.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace zqsim {

class EventLoop {
public:
    using Callback = std::function<void()>;
    using Id = std::uint64_t;

    // Blocks SIGTERM and SIGINT for the process and receives them through a descriptor.
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // onReadable runs whenever fd has something to read (or an error to report).
    void Watch(int fd, Callback onReadable);
    // onWritable runs whenever fd can take more bytes (or has an error to report); a writer
    // watches only while it has bytes waiting, since a socket is nearly always writable.
    void WatchWritable(int fd, Callback onWritable);
    // Both watches of fd end.
    void Unwatch(int fd);
    void UnwatchWritable(int fd);

    // callback runs once, delay from now.
    Id After(std::chrono::milliseconds delay, Callback callback);
    // callback runs at every turn of the loop, which then does not wait, until cancelled.
    Id EveryTurn(Callback callback);
    void Cancel(Id id);

    // Runs until a signal arrives or Stop is called; returns the signal's number, or 0.
    int Run();
    void Stop() { stopped_ = true; }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Clock::time_point due;
        Callback callback;
    };

    int signalFd_ = -1;
    bool stopped_ = false;
    int signal_ = 0;
    Id nextId_ = 1;
    std::map<int, Callback> watched_;
    std::map<int, Callback> writable_;
    std::map<Id, Timer> timers_;
    std::map<Id, Callback> everyTurn_;
};

} // namespace zqsim
