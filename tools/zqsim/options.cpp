/*
 * Holds the usage text and turns the argument list into Options. Each "--name" takes its value
 * inline after '=' or from the next argument; text values go through Unescape and numbers through
 * Number with a range. The first bad argument sets error and the parse returns nothing. A later
 * option overwrites an earlier one of the same name, except --silent, which adds up. Checks on how
 * the TCP options combine run after all arguments, so their order does not matter.
 */
#include "tools/zqsim/options.h"

#include <charconv>

namespace zqsim {

// main prints this on stdout for --help and on stderr after a parse error.
const char Usage[] = R"(Usage: zqsim [options]
Simulates the network side of a measuring instrument: answers the requests "version" and
"codepage" on UDP (bound to every local address, so broadcasts reach it), and plays a recorded
stream of drawing packets to every client that connects on TCP. UDP requests are compared
whole, byte for byte; anything else is ignored. Nothing that a TCP client sends is answered.

UDP:
  --port N          UDP port (default 2002; 0: one that the system chooses)
  --version TEXT    the reply to "version" (default "ZQ85,1.05")
  --echo            answer "version" with the request itself, as older instruments do
  --codepage TEXT   the reply to "codepage" (default "932")
  --silent KIND     answer no request of KIND: version, codepage or all (repeatable)
  --twice           send every reply twice
  --delay MS        send every reply MS milliseconds late
  --flood MS        after each answered request, send the reply to the requester again and
                    again without pause for MS milliseconds (0: until stopped)

TCP (every address; each connection on its own, up to 64 at once):
  --no-tcp          no TCP side at all
  --tcp-port N      TCP port (default 2000; 0: one that the system chooses)
  --stream FILE     play FILE to each client: the bytes as an instrument sends them (the files
                    that tools/replay reads, tests/golden/*.stream), packet by packet. Without
                    it nothing is sent
  --loop            play the stream again and again (default: once)
  --rate BYTES      send at most BYTES bytes per second, in whole packets (default: as fast
                    as the link and the client take them)
  --after N         after N packets (counted over every pass with --loop) do what --then says
  --then ENDING     what follows --after N, or the end of a stream played once:
                    silent (the default: send nothing more, keep the link and go on logging),
                    close (an orderly close: FIN), reset (SO_LINGER 0 and close: RST)
  --no-read         never read what a client sends, as an instrument that has stopped
                    listening: the client's messages fill the system's buffers and are not
                    logged; a client's close is noticed only when a send to it fails
  --refuse          no listener: the system refuses every connection (RST)
  --blackhole       every connection attempt hangs: zqsim listens, fills its accept queue
                    with connections of its own over 127.0.0.1 and never accepts, so the
                    system drops every SYN and a client hears nothing (it gives up after its
                    own SYN retries, about two minutes by default)

Both:
  --log FILE        append one line for each UDP request heard and reply sent, and for each
                    TCP event: accepted, every record received (decoded: its name, command
                    code, a, b and c), bytes that make no message, and how the link ended with
                    the packets and bytes sent. A TCP line begins
                      tcp ADDRESS:PORT MS ms
                    with the milliseconds since its connection (monotonic clock), e.g.
                      tcp 192.168.0.10:40312 2003 ms received keep-alive 0x1007 a 0 b 0 c 0
                      tcp 192.168.0.10:40312 2950 ms received touch 0x1002 a 100 b 50 c 0
  --help            this text

TEXT is sent as its bytes with nothing added; it may hold \r \n \t \0 \\ and \xHH (write code
page 932 text as its bytes).
Once it listens, zqsim prints one line on standard output:
  zqsim: ready on UDP port N, TCP port M
(", TCP port M refused" or "blackholed"; nothing about TCP with --no-tcp). A client that sends
garbage, floods, stops reading or sends nothing costs zqsim a bounded buffer; writes never
block. SIGTERM or SIGINT ends it, with exit status 0.
Examples: zqsim --version 'ZQ62,3.10' --codepage '949\r\n' --delay 300
          zqsim --stream tests/golden/colour16.stream --loop --rate 20000
          zqsim --stream tests/golden/mono.stream --after 2 --then reset
)";

namespace {

// The whole text must be a number inside the inclusive range: "12x" and the empty string fail. For
// example, Number("65536", 0, 65535) fails, and "-1" parses as an int but fails the low bound of
// 0.
template <typename Integer = int>
std::optional<Integer> Number(const std::string& text, Integer low, Integer high) {
    Integer value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Minus one marks a character that is not a hex digit, which the caller rejects.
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
        // i now stands on the character after the backslash.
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
            // Each digit's position is checked before it is read, so "\x" or "\x4" at the end
            // fails instead of reading past the text.
            const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // For example, "\x0d" gives byte 13, and "\x414" gives 'A' followed by '4'.
            bytes += static_cast<char>(high * 16 + low);
            // This skips the first digit; the loop's ++i moves past the second.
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
    // Counts every --refuse and --blackhole, repeats included, so "--refuse --refuse" is rejected
    // by the check after the loop as well.
    int listenings = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        // Only "--" names are split at their first '=': "--version=a=b" gives the value "a=b",
        // while "-h=x" stays whole and is rejected as unknown.
        if (const auto equals = name.find('='); name.starts_with("--") && equals != name.npos) {
            inlineValue = name.substr(equals + 1);
            name.erase(equals);
        }
        // Taking the next argument advances i, so the loop skips it. "--port --twice" takes
        // "--twice" as the port and then fails as a number, and "--port" as the last argument
        // fails for a missing value.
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
            // error is set here only for a broken escape; a missing value has already set it in
            // value().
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
            // The upper bound is one day, 86,400,000 ms.
            const auto number = Number(*given, 0, 24 * 3600 * 1000);
            if (!number) {
                error = name + ": not a number of milliseconds: " + *given;
                return std::nullopt;
            }
            return std::chrono::milliseconds(*number);
        };
        // Flags refuse an inline value: "--twice=1" fails.
        auto takesNoValue = [&] {
            if (inlineValue) {
                error = name + " takes no value";
                return false;
            }
            return true;
        };

        // -h is the only short form. --help does not end the parse, so a later bad argument still
        // fails.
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
            // "all" sets both kinds of silence.
            if (*kind == "version" || *kind == "all") {
                options.udp.silentVersion = true;
            }
            if (*kind == "codepage" || *kind == "all") {
                options.udp.silentCodePage = true;
            }
            // This check comes after the flags are set, but on failure the whole parse returns
            // nothing, so nothing partial is kept.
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
        } else if (name == "--no-tcp" || name == "--loop" || name == "--refuse" ||
                   name == "--blackhole" || name == "--no-read") {
            // These five flags share the check that refuses an inline value.
            if (!takesNoValue()) {
                return std::nullopt;
            }
            if (name == "--no-tcp") {
                options.tcp.enabled = false;
            } else if (name == "--loop") {
                options.tcp.loop = true;
            } else if (name == "--no-read") {
                options.tcp.reads = false;
            } else if (name == "--refuse") {
                options.tcp.listening = Listening::Refuse;
                ++listenings;
            } else {
                options.tcp.listening = Listening::Blackhole;
                ++listenings;
            }
        } else if (name == "--tcp-port") {
            const auto given = value();
            if (!given) {
                return std::nullopt;
            }
            const auto port = Number(*given, 0, 65535);
            if (!port) {
                error = "--tcp-port: not a port: " + *given;
                return std::nullopt;
            }
            options.tcp.port = static_cast<std::uint16_t>(*port);
        } else if (name == "--stream") {
            const auto path = value();
            if (!path) {
                return std::nullopt;
            }
            // "--stream=" gives an empty path, which is rejected because an empty path means no
            // stream in the checks below.
            if (path->empty()) {
                error = "--stream needs a file";
                return std::nullopt;
            }
            options.tcp.streamPath = *path;
        } else if (name == "--rate" || name == "--after") {
            const auto given = value();
            if (!given) {
                return std::nullopt;
            }
            // --rate must be at least 1, while --after may be 0; both stop at 2^40.
            const auto number =
                Number<std::uint64_t>(*given, name == "--rate" ? 1 : 0, std::uint64_t{1} << 40);
            if (!number) {
                error = name + ": not a number: " + *given;
                return std::nullopt;
            }
            if (name == "--rate") {
                options.tcp.rate = *number;
            } else {
                options.tcp.after = *number;
            }
        } else if (name == "--then") {
            const auto ending = value();
            if (!ending) {
                return std::nullopt;
            }
            // Only these three exact words are accepted.
            if (*ending == "close") {
                options.tcp.then = Ending::Close;
            } else if (*ending == "reset") {
                options.tcp.then = Ending::Reset;
            } else if (*ending == "silent") {
                options.tcp.then = Ending::Silent;
            } else {
                error = "--then: close, reset or silent, not " + *ending;
                return std::nullopt;
            }
        } else if (name == "--log") {
            const auto path = value();
            if (!path) {
                return std::nullopt;
            }
            // An empty value, as in "--log=", leaves logging off, because main opens a file only
            // for a non-empty path.
            options.logPath = *path;
        } else {
            // The message shows the argument as given, including any inline value.
            error = "unknown option " + arguments[i];
            return std::nullopt;
        }
    }
    if (listenings > 1) {
        error = "--refuse and --blackhole exclude each other";
        return std::nullopt;
    }
    // Only --stream, --refuse and --blackhole are checked against --no-tcp; --loop, --rate,
    // --after, --then and --no-read are accepted with it.
    if (!options.tcp.enabled && (listenings > 0 || !options.tcp.streamPath.empty())) {
        error = "--no-tcp leaves no TCP side for --stream, --refuse or --blackhole";
        return std::nullopt;
    }
    // A stream is played only to accepted clients, so it is refused together with --refuse or
    // --blackhole.
    if (options.tcp.listening != Listening::Accept && !options.tcp.streamPath.empty()) {
        error = "--stream needs a listener that accepts: not with --refuse or --blackhole";
        return std::nullopt;
    }
    return options;
}

} // namespace zqsim
