#pragma once

// The simulator's record of what it heard and sent, one line each, for tests that check what
// reached the instrument. Off unless a file is given; every line is written out at once.

#include <cstdio>
#include <string>

namespace zqsim {

class Log {
public:
    Log() = default;
    // Appends to the file; throws std::system_error when it cannot be opened.
    explicit Log(const std::string& path);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void Line(const std::string& text);

private:
    std::FILE* file_ = nullptr;
};

// The bytes as printable text: printable ASCII as it is, everything else as \xHH.
std::string Printable(const std::string& bytes);

} // namespace zqsim
