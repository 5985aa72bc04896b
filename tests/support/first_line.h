#pragma once

// Starting a helper program that says on its standard output when it is ready (zqsim's
// "zqsim: ready on ..." line), and reading what it said up to that line.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pondrel::testing {

struct StartedProgram {
    pid_t pid = -1;
    std::string
        said; // its output up to the end of its first line, or all of it until the wait ended
};

// Starts the program of words[0] (looked up on PATH unless it names a path) with the other
// words as its arguments and its standard output on a pipe, and reads from the pipe until the
// first line ends, the program closes its output, or the wait is over. Throws
// std::runtime_error when it cannot be started.
inline StartedProgram StartAndReadFirstLine(std::vector<std::string> words,
                                            std::chrono::milliseconds wait) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    StartedProgram started;
    const int error = posix_spawnp(&started.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (error != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + words[0] + ": " + std::strerror(error));
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (started.said.find('\n') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd entry{out[0], POLLIN, 0};
        if (poll(&entry, 1, 100) == 1) {
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            started.said.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(out[0]);
    return started;
}

} // namespace pondrel::testing
