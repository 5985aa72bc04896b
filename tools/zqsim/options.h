#pragma once

// The simulator's command line. Each side has its own options.

#include "tools/zqsim/tcp_side.h"
#include "tools/zqsim/udp_side.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zqsim {

struct Options {
    UdpOptions udp;
    TcpOptions tcp;
    std::string logPath;
    bool help = false;
};

// The options, or nullopt with the reason in error.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);

// The bytes of a text with \r \n \t \0 \\ and \xHH escapes; nullopt for a broken escape.
std::optional<std::string> Unescape(std::string_view text);

extern const char Usage[];

} // namespace zqsim
