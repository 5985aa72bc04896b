// zqsim: an instrument on the network, for tests and demonstrations. See options.cpp for the
// command line.
#include "tools/zqsim/event_loop.h"
#include "tools/zqsim/log.h"
#include "tools/zqsim/options.h"
#include "tools/zqsim/tcp_side.h"
#include "tools/zqsim/udp_side.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// Exit status is 2 for a bad command line, with the usage text on stderr; 1 for any exception
// during setup or the run; 0 after a signal or --help.
int main(int argc, char** argv) {
    std::string error;
    const auto options =
        zqsim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "zqsim: %s\n%s", error.c_str(), zqsim::Usage);
        return 2;
    }
    if (options->help) {
        std::fputs(zqsim::Usage, stdout);
        return 0;
    }
    try {
        zqsim::EventLoop loop;
        // Without --log the sides get a Log with no file, so they can write lines without
        // checking.
        std::unique_ptr<zqsim::Log> log = options->logPath.empty()
                                              ? std::make_unique<zqsim::Log>()
                                              : std::make_unique<zqsim::Log>(options->logPath);
        zqsim::UdpSide udp(loop, options->udp, *log);
        std::unique_ptr<zqsim::TcpSide> tcp;
        // The ready line is printed only after the sides are constructed, and it is flushed at
        // once because stdout may be a pipe whose reader waits for it.
        std::string ready = "zqsim: ready on UDP port " + std::to_string(udp.Port());
        if (options->tcp.enabled) {
            tcp = std::make_unique<zqsim::TcpSide>(loop, options->tcp, *log);
            ready += ", " + tcp->Describe();
        }
        std::puts(ready.c_str());
        std::fflush(stdout);
        const int signal = loop.Run();
        // The TCP side is destroyed here, before the final log line, so that its own last lines
        // come first in the log.
        tcp.reset(); // its last lines before the stop's
        log->Line("stopped by signal " + std::to_string(signal));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "zqsim: %s\n", failure.what());
        return 1;
    }
    return 0;
}
