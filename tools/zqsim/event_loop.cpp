/*
 * Runs the simulator's single-threaded poll loop over a signalfd for SIGTERM and SIGINT, readable
 * and writable watches keyed by descriptor, one-shot timers and every-turn callbacks. Each turn
 * rebuilds the pollfd list from the maps and takes its timeout from the every-turn work or the
 * earliest timer. It then dispatches descriptor callbacks, then due timers, then every-turn
 * callbacks. Each callback is copied or moved out and found again by key before it runs, so a
 * callback may change any of the maps. Timers and every-turn work share one id counter, so Cancel
 * needs no kind. A signal ends Run at once; Stop ends it after the running callback.
 */
#include "tools/zqsim/event_loop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <sys/signalfd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zqsim {

// The signals are blocked before the signalfd is made so that they queue for the descriptor
// instead of taking their default action and ending the process.
EventLoop::EventLoop() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        throw std::system_error(errno, std::system_category(), "sigprocmask");
    }
    // SFD_NONBLOCK keeps the read in Run from blocking when poll reported the descriptor but the
    // signal is already gone.
    signalFd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd_ < 0) {
        throw std::system_error(errno, std::system_category(), "signalfd");
    }
    // A peer that closes its end of a stream must not kill the simulator.
    std::signal(SIGPIPE, SIG_IGN);
}

EventLoop::~EventLoop() {
    if (signalFd_ >= 0) {
        close(signalFd_);
    }
}

// A second Watch of the same fd replaces its callback. The pollfd list is rebuilt every turn, so
// the change counts from the next poll.
void EventLoop::Watch(int fd, Callback onReadable) {
    watched_[fd] = std::move(onReadable);
}

void EventLoop::WatchWritable(int fd, Callback onWritable) {
    writable_[fd] = std::move(onWritable);
}

void EventLoop::Unwatch(int fd) {
    watched_.erase(fd);
    writable_.erase(fd);
}

void EventLoop::UnwatchWritable(int fd) {
    writable_.erase(fd);
}

// The due time is on the steady clock, so changes to the wall clock do not move it.
EventLoop::Id EventLoop::After(std::chrono::milliseconds delay, Callback callback) {
    const Id id = nextId_++;
    timers_[id] = Timer{Clock::now() + delay, std::move(callback)};
    return id;
}

EventLoop::Id EventLoop::EveryTurn(Callback callback) {
    const Id id = nextId_++;
    everyTurn_[id] = std::move(callback);
    return id;
}

// An id that has already fired or was never issued matches nothing, and nothing happens.
void EventLoop::Cancel(Id id) {
    timers_.erase(id);
    everyTurn_.erase(id);
}

int EventLoop::Run() {
    while (!stopped_) {
        // Minus one lets poll wait with no limit for a descriptor or a signal.
        int timeout = -1;
        if (!everyTurn_.empty()) {
            // Pending every-turn work makes poll only check the descriptors, without sleeping.
            timeout = 0;
        } else if (!timers_.empty()) {
            const auto next =
                std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
                    return a.second.due < b.second.due;
                });
            // The wait is rounded up so that poll does not wake just before the timer is due. With
            // 2.3 ms left, the wait is 3 ms, not 2 ms followed by an idle turn. An overdue timer
            // gives a negative value, which is clamped to 0.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(next->second.due - Clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }

        // Read and write interest in the same fd are merged into one pollfd entry.
        std::map<int, short> events;
        for (const auto& [fd, callback] : watched_) {
            events[fd] |= POLLIN;
        }
        for (const auto& [fd, callback] : writable_) {
            events[fd] |= POLLOUT;
        }
        std::vector<pollfd> entries;
        // The signalfd is always entry 0, which is why dispatch starts at entry 1.
        entries.push_back(pollfd{signalFd_, POLLIN, 0});
        for (const auto& [fd, wanted] : events) {
            entries.push_back(pollfd{fd, wanted, 0});
        }
        // EINTR counts as a turn with nothing ready, so timers and every-turn work still run after
        // it.
        const int ready = poll(entries.data(), entries.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::system_category(), "poll");
        }

        if (ready > 0) {
            if ((entries[0].revents & POLLIN) != 0) {
                signalfd_siginfo info{};
                // On a full read, the loop ends at once without running descriptor callbacks. A
                // short read leaves signal_ unchanged and the turn goes on.
                if (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                    signal_ = static_cast<int>(info.ssi_signo);
                    break;
                }
            }
            // An error or hang-up goes to the reader, or to the writer when nothing reads.
            constexpr short ForReader = POLLIN | POLLERR | POLLHUP | POLLNVAL;
            constexpr short ForWriter = POLLOUT | POLLERR | POLLHUP | POLLNVAL;
            for (std::size_t i = 1; i < entries.size() && !stopped_; ++i) {
                const int fd = entries[i].fd;
                const short revents = entries[i].revents;
                // Each callback may have been removed, or replaced, by an earlier one.
                if ((revents & ForReader) != 0) {
                    if (const auto found = watched_.find(fd); found != watched_.end()) {
                        // The copy keeps the callback alive if it unwatches or replaces its own
                        // fd, which would destroy the function stored in the map.
                        Callback callback = found->second;
                        callback();
                    }
                }
                if ((revents & ForWriter) != 0 && !stopped_) {
                    // An error or hang-up without POLLOUT goes to the reader when there is one.
                    // For example, POLLHUP alone on an fd with both watches runs only the reader,
                    // while POLLOUT|POLLHUP runs both.
                    const bool readerTookIt = (revents & POLLOUT) == 0 && watched_.contains(fd);
                    const auto found = writable_.find(fd);
                    if (found != writable_.end() && !readerTookIt) {
                        Callback callback = found->second;
                        callback();
                    }
                }
            }
        }

        // Now is read once. A timer that a callback adds with zero delay during this phase is not
        // in `due` and runs on the next turn.
        const auto now = Clock::now();
        std::vector<Id> due;
        for (const auto& [id, timer] : timers_) {
            if (timer.due <= now) {
                due.push_back(id);
            }
        }
        for (const Id id : due) {
            const auto found = timers_.find(id);
            if (found == timers_.end() || stopped_) {
                continue;
            }
            // The timer is moved out and erased before it runs, so the callback may schedule again
            // or cancel its own id without effect.
            Callback callback = std::move(found->second.callback);
            timers_.erase(found);
            callback();
        }

        // Ids are copied first: work added during this phase waits for the next turn, and work
        // cancelled by an earlier callback is skipped.
        std::vector<Id> turns;
        for (const auto& [id, callback] : everyTurn_) {
            turns.push_back(id);
        }
        for (const Id id : turns) {
            const auto found = everyTurn_.find(id);
            if (found != everyTurn_.end() && !stopped_) {
                Callback callback = found->second;
                callback();
            }
        }
    }
    // Stays 0 when the loop ended through Stop.
    return signal_;
}

} // namespace zqsim
