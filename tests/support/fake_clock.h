#pragma once

// A steady clock that only the test's fakes move (see FakeNetworkServices and FakeUdpClient):
// a wait's time is then exact, and a test can check each wait against its bound.

#include <chrono>
#include <functional>

namespace pondrel::testing {

using Milliseconds = std::chrono::milliseconds;

class FakeClock {
public:
    std::chrono::steady_clock::time_point Now() const { return now_; }
    void Advance(Milliseconds by) { now_ += by; }
    // Milliseconds since the clock was made.
    long long Elapsed() const {
        return std::chrono::duration_cast<Milliseconds>(now_ - start_).count();
    }
    // The clock as a function, for the code under test.
    std::function<std::chrono::steady_clock::time_point()> Function() {
        return [this] { return now_; };
    }

private:
    // Far from zero, so that a deadline before the start cannot wrap.
    const std::chrono::steady_clock::time_point start_ =
        std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
    std::chrono::steady_clock::time_point now_ = start_;
};

} // namespace pondrel::testing
