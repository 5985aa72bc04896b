#include "tools/zqsim/options.h"

#include <charconv>

namespace zqsim {

const char Usage[] = R"(Usage: zqsim [options]
Simulates the network side of a measuring instrument: answers the requests "version" and
"codepage" on UDP (bound to every local address, so broadcasts reach it). Requests are
compared whole, byte for byte; anything else is ignored.

  --port N          UDP port (default 2002; 0: one that the system chooses)
  --version TEXT    the reply to "version" (default "ZQ85,1.05")
  --echo            answer "version" with the request itself, as older instruments do
  --codepage TEXT   the reply to "codepage" (default "932")
  --silent KIND     answer no request of KIND: version, codepage or all (repeatable)
  --twice           send every reply twice
  --delay MS        send every reply MS milliseconds late
  --flood MS        after each answered request, send the reply to the requester again and
                    again without pause for MS milliseconds (0: until stopped)
  --log FILE        append one line for each request heard and each reply sent
  --help            this text

TEXT is sent as its bytes with nothing added; it may hold \r \n \t \0 \\ and \xHH (write code
page 932 text as its bytes).
Once it listens, zqsim prints "zqsim: ready on UDP port N" on standard output. SIGTERM or
SIGINT ends it, with exit status 0.
Example: zqsim --version 'ZQ62,3.10' --codepage '949\r\n' --delay 300
)";

namespace {

std::optional<int> Number(const std::string& text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::optional<std::string> Unescape(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
        case 'r':
            bytes += '\r';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 't':
            bytes += '\t';
            break;
        case '0':
            bytes += '\0';
            break;
        case '\\':
            bytes += '\\';
            break;
        case 'x': {
            const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
            inlineValue = name.substr(equals + 1);
            name.erase(equals);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) {
                return inlineValue;
            }
            if (i + 1 < arguments.size()) {
                return arguments[++i];
            }
            error = name + " needs a value";
            return std::nullopt;
        };
        auto text = [&]() -> std::optional<std::string> {
            const auto given = value();
            if (!given) {
                return std::nullopt;
            }
            auto bytes = Unescape(*given);
            if (!bytes) {
                error = name + ": broken escape in " + *given;
            }
            return bytes;
        };
        auto milliseconds = [&]() -> std::optional<std::chrono::milliseconds> {
            const auto given = value();
            if (!given) {
                return std::nullopt;
            }
            const auto number = Number(*given, 0, 24 * 3600 * 1000);
            if (!number) {
                error = name + ": not a number of milliseconds: " + *given;
                return std::nullopt;
            }
            return std::chrono::milliseconds(*number);
        };
        auto takesNoValue = [&] {
            if (inlineValue) {
                error = name + " takes no value";
                return false;
            }
            return true;
        };

        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--port") {
            const auto given = value();
            if (!given) {
                return std::nullopt;
            }
            const auto port = Number(*given, 0, 65535);
            if (!port) {
                error = "--port: not a port: " + *given;
                return std::nullopt;
            }
            options.udp.port = static_cast<std::uint16_t>(*port);
        } else if (name == "--version") {
            const auto bytes = text();
            if (!bytes) {
                return std::nullopt;
            }
            options.udp.versionReply = *bytes;
        } else if (name == "--codepage") {
            const auto bytes = text();
            if (!bytes) {
                return std::nullopt;
            }
            options.udp.codePageReply = *bytes;
        } else if (name == "--echo") {
            if (!takesNoValue()) {
                return std::nullopt;
            }
            options.udp.echo = true;
        } else if (name == "--twice") {
            if (!takesNoValue()) {
                return std::nullopt;
            }
            options.udp.twice = true;
        } else if (name == "--silent") {
            const auto kind = value();
            if (!kind) {
                return std::nullopt;
            }
            if (*kind == "version" || *kind == "all") {
                options.udp.silentVersion = true;
            }
            if (*kind == "codepage" || *kind == "all") {
                options.udp.silentCodePage = true;
            }
            if (*kind != "version" && *kind != "codepage" && *kind != "all") {
                error = "--silent: version, codepage or all, not " + *kind;
                return std::nullopt;
            }
        } else if (name == "--delay") {
            const auto delay = milliseconds();
            if (!delay) {
                return std::nullopt;
            }
            options.udp.delay = *delay;
        } else if (name == "--flood") {
            const auto flood = milliseconds();
            if (!flood) {
                return std::nullopt;
            }
            options.udp.flood = *flood;
        } else if (name == "--log") {
            const auto path = value();
            if (!path) {
                return std::nullopt;
            }
            options.logPath = *path;
        } else {
            error = "unknown option " + arguments[i];
            return std::nullopt;
        }
    }
    return options;
}

} // namespace zqsim
