// The TCP side of the real zqsim, with clients on 127.0.0.1: the stream byte for byte, once
// and looping, the endings after N packets, refusing and hanging, the rate, every message
// logged with its fields, and clients that stop reading or send garbage.
#include "link/messages.h"
#include "tests/support/case_name.h"
#include "tests/support/first_line.h"
#include "tests/support/wire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

// GOLDEN_DIR is a string literal joined at compile time to each file name; the files hold the
// streams zqsim plays and the tests compare against.
const std::string Mono = GOLDEN_DIR "/mono.stream";
const std::string Colour16 = GOLDEN_DIR "/colour16.stream";

// Equal, or where the two first differ: a failure must not print megabytes.
::testing::AssertionResult Same(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    // Giving mismatch both ends stops it at the shorter string, so a missing tail reports its
    // length: 100 bytes read against 140 expected, with an equal prefix, gives a difference at
    // byte 100.
    const auto differ =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size() << " were expected; first "
           << "difference at byte " << (differ.first - actual.begin());
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string rather than throwing.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first count bytes of the stream played again and again.
std::string Repeated(const std::string& stream, std::size_t count) {
    std::string bytes;
    // Whole copies are appended until there are enough, then the excess is cut. A 140-byte stream
    // and a count of 312 give three copies, 420 bytes, cut to 312; a count of 0 gives an empty
    // string.
    while (bytes.size() < count) {
        bytes += stream;
    }
    return bytes.substr(0, count);
}

// One zqsim on ports that the system chooses, logging into a folder of its own.
class Simulator {
public:
    explicit Simulator(std::vector<std::string> arguments) {
        // mkdtemp rewrites the X's in place, so the array must be writable and is copied out
        // afterwards.
        char folder[] = "/tmp/zqsim-test.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        folder_ = folder;
        log_ = folder_ + "/zqsim.log";
        // Port 0 on both sides lets the system choose free ports, so several simulators can run at
        // once; the caller's arguments follow these.
        std::vector<std::string> words{ZQSIM_PROGRAM, "--port", "0", "--tcp-port",
                                       "0",           "--log",  log_};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const pondrel::testing::StartedProgram started =
            pondrel::testing::StartAndReadFirstLine(std::move(words), 10s);
        pid_ = started.pid;
        ready_ = started.said;
        // The ready line must begin with the UDP text and contain "TCP port ". The 9 skips those
        // nine characters, and stoi stops at the first non-digit, so "TCP port 40123 refused"
        // still gives 40123.
        const auto at = ready_.find("TCP port ");
        if (ready_.rfind("zqsim: ready on UDP port ", 0) != 0 || at == std::string::npos) {
            // A constructor that throws runs no destructor, so the child is stopped here or it
            // would outlive the test.
            Stop();
            throw std::runtime_error("zqsim did not start: " + ready_);
        }
        port_ = static_cast<std::uint16_t>(std::stoi(ready_.substr(at + 9)));
    }
    ~Simulator() {
        Stop();
        // rmdir works only on an empty folder, so the log goes first.
        std::remove(log_.c_str());
        rmdir(folder_.c_str());
    }

    std::uint16_t Port() const { return port_; }
    const std::string& Ready() const { return ready_; }
    pid_t Pid() const { return pid_; }

    // The TCP lines of the log without "tcp ADDRESS:PORT MS ms ", and the milliseconds of each.
    std::vector<std::string> Events(std::vector<long>* times = nullptr) const {
        std::ifstream in(log_);
        std::vector<std::string> events;
        std::string line;
        // The whole log is read again on each call. Lines not shaped "tcp PEER MS ms ..." are
        // skipped, and times stays parallel to the events returned.
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string tcp, peer, unit;
            long ms = 0;
            if (!(words >> tcp >> peer >> ms >> unit) || tcp != "tcp" || unit != "ms") {
                continue;
            }
            std::string rest;
            std::getline(words >> std::ws, rest);
            events.push_back(rest);
            if (times != nullptr) {
                times->push_back(ms);
            }
        }
        return events;
    }

    // Waits until an event begins with the text; returns its index.
    std::optional<std::size_t> Await(const std::string& begins, std::size_t from = 0) const {
        // The log is read again every 10 ms for up to 10 s, and the do-while checks at least once.
        // The returned index can serve as from for a later wait; nullopt on timeout reads as false
        // in the tests.
        const auto deadline = Clock::now() + 10s;
        do {
            const auto events = Events();
            for (std::size_t i = from; i < events.size(); ++i) {
                if (events[i].rfind(begins, 0) == 0) {
                    return i;
                }
            }
            std::this_thread::sleep_for(10ms);
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    long ResidentKilobytes() const {
        // VmRSS is the resident memory in kilobytes; -1 when the line is not found, as when the
        // process is gone.
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string word;
        while (in >> word) {
            if (word == "VmRSS:") {
                long kilobytes = 0;
                in >> kilobytes;
                return kilobytes;
            }
        }
        return -1;
    }

    // SIGTERM; the exit status.
    int Stop() {
        // pid_ becomes -1 once waited for, so the failure path, the tests and the destructor may
        // all call Stop, and only the first sends a signal.
        if (pid_ < 0) {
            return -1;
        }
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        // A death by signal is reported as 128 plus the signal, so 0 means zqsim exited with
        // status 0 on SIGTERM.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    std::string folder_;
    std::string log_;
    std::string ready_;
    std::uint16_t port_ = 0;
};

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A client on 127.0.0.1; its reads give up after a few seconds, so a fault fails, not hangs.
class Client {
public:
    explicit Client(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // With SO_RCVTIMEO, a recv that waits 5 s without data returns -1, which ends Read with
        // what it has instead of hanging.
        const timeval limit{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const sockaddr_in address = Loopback(port);
        // Nothing after connect touches errno, so a test may read the connect error right after
        // construction.
        connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return connected_; }
    int Fd() const { return fd_; }

    std::string Read(std::size_t count) {
        std::string bytes;
        char buffer[65536];
        // Stops when count is reached, when the peer closes (0), or on timeout or error (-1), so
        // the result may be short; a count of 0 returns empty without any recv.
        while (bytes.size() < count) {
            const ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (n <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    void Send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would kill the test; a partial send fails the assertion.
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    enum class After { Closed, Reset, Quiet, MoreBytes };
    // What comes after the bytes read so far: quiet means nothing within the given time.
    After Next(std::chrono::milliseconds quiet) {
        pollfd entry{fd_, POLLIN, 0};
        // Quiet means nothing arrived within the time; an error from poll falls through to recv.
        if (poll(&entry, 1, static_cast<int>(quiet.count())) == 0) {
            return After::Quiet;
        }
        char byte = 0;
        // One byte is consumed: 0 is an orderly close, ECONNRESET a reset, any byte more data, and
        // other errors, such as the receive timeout, count as quiet.
        const ssize_t n = recv(fd_, &byte, 1, 0);
        if (n == 0) {
            return After::Closed;
        }
        if (n < 0 && errno == ECONNRESET) {
            return After::Reset;
        }
        return n > 0 ? After::MoreBytes : After::Quiet;
    }

private:
    int fd_;
    bool connected_ = false;
};

using pondrel::testing::Wire;

const std::string KeepAlive = Wire(pondrel::BuildKeepAlive());
const std::string Touch = Wire(pondrel::BuildTouch(100, 50));
const std::string SetupReply = Wire(
    pondrel::BuildSetupReply(pondrel::MonochromeSwitch::Absent, pondrel::TimeoutSwitch::Enabled));

// mono.stream holds three packets of 32, 88 and 20 bytes.
struct EndingCase {
    const char* name;
    std::vector<std::string> arguments;
    std::size_t bytes; // of the stream, played again and again
    // How the link looks once the bytes are read; logged is the start of the log line zqsim must
    // write for this ending.
    Client::After after;
    const char* logged;
};

class TcpEndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(TcpEndingTest, SendsExactlyThePacketsThenEndsAsTold) {
    const EndingCase& row = GetParam();
    // The client reads exactly row.bytes and then probes what follows, so one byte too many from
    // zqsim shows up as MoreBytes instead of the expected ending.
    Simulator zqsim(row.arguments);
    Client client(zqsim.Port());
    ASSERT_TRUE(client.Connected());
    EXPECT_TRUE(Same(client.Read(row.bytes), Repeated(ReadFile(Mono), row.bytes)));
    // Closed and reset come at once; quiet is what a silent end looks like for a while.
    EXPECT_EQ(client.Next(row.after == Client::After::Quiet ? 300ms : 5000ms), row.after);
    EXPECT_TRUE(zqsim.Await(row.logged)) << row.logged;
    if (row.after == Client::After::Quiet) {
        // Silent, still listening.
        client.Send(KeepAlive);
        EXPECT_TRUE(zqsim.Await("received keep-alive 0x1007 a 0 b 0 c 0"));
    }
}

// The stream is 140 bytes in all and two packets are 32 + 88 = 120. Seven packets over loops are
// two rounds of 140 plus the first 32, which is 312. After 0 and no stream both send nothing, so
// the ending comes at once.
const EndingCase EndingCases[] = {
    {"OnceThenSilent",
     {"--stream", Mono},
     140,
     Client::After::Quiet,
     "silent at the stream's end; sent 3 packets, 140 bytes"},
    {"OnceThenClose",
     {"--stream", Mono, "--then", "close"},
     140,
     Client::After::Closed,
     "closed at the stream's end; sent 3 packets, 140 bytes"},
    {"AfterTwoClose",
     {"--stream", Mono, "--after", "2", "--then", "close"},
     120,
     Client::After::Closed,
     "closed after 2 packets; sent 2 packets, 120 bytes"},
    {"AfterTwoReset",
     {"--stream", Mono, "--after", "2", "--then", "reset"},
     120,
     Client::After::Reset,
     "reset after 2 packets; sent 2 packets, 120 bytes"},
    {"AfterTwoSilent",
     {"--stream", Mono, "--after", "2", "--then", "silent"},
     120,
     Client::After::Quiet,
     "silent after 2 packets; sent 2 packets, 120 bytes"},
    {"AfterSevenCountsOverLoops",
     {"--stream", Mono, "--loop", "--after", "7", "--then", "reset"},
     312,
     Client::After::Reset,
     "reset after 7 packets; sent 7 packets, 312 bytes"},
    {"AfterZeroSendsNothing",
     {"--stream", Mono, "--after", "0", "--then", "reset"},
     0,
     Client::After::Reset,
     "reset after 0 packets; sent 0 packets, 0 bytes"},
    {"NoStreamThenClose",
     {"--then", "close"},
     0,
     Client::After::Closed,
     "closed at the stream's end; sent 0 packets, 0 bytes"},
};
INSTANTIATE_TEST_SUITE_P(Rows, TcpEndingTest, ::testing::ValuesIn(EndingCases),
                         pondrel::testing::CaseName{});

TEST(TcpStreamTest, LoopsTheStreamByteForByteToEveryClient) {
    Simulator zqsim({"--stream", Colour16, "--loop"});
    const std::string stream = ReadFile(Colour16);
    // Pinning the size keeps the count meaningful: 3 * 1908 + 100 = 5824 bytes spans three full
    // rounds and part of a fourth.
    ASSERT_EQ(stream.size(), 1908u);
    Client first(zqsim.Port());
    // Both clients connect before either reads, and each must get the stream from its own start.
    Client second(zqsim.Port());
    const std::size_t count = 3 * stream.size() + 100;
    EXPECT_TRUE(Same(first.Read(count), Repeated(stream, count)));
    EXPECT_TRUE(Same(second.Read(count), Repeated(stream, count)));
    EXPECT_TRUE(zqsim.Await("accepted; playing " + Colour16 + " (5 packets, looping)"));
}

TEST(TcpLogTest, LogsEveryMessageWithItsFieldsAndTime) {
    // With no stream and the default silent ending, the end is logged right after the accept, and
    // the link then only reads.
    Simulator zqsim({});
    Client client(zqsim.Port());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(zqsim.Await("accepted; no stream"));
    client.Send(SetupReply);
    const auto setup = zqsim.Await("received setup-reply");
    ASSERT_TRUE(setup);
    std::this_thread::sleep_for(100ms);
    // The rest in pieces, with garbage between: the keep-alive cut after 3 bytes.
    client.Send(KeepAlive.substr(0, 3));
    // The eight-byte LCDX header is dropped whole, and decoding resumes with the touch, which
    // arrives split after its eleventh byte.
    client.Send(KeepAlive.substr(3) + "LCDX\0\x0c\0\0"s + Touch.substr(0, 11));
    client.Send(Touch.substr(11));
    ASSERT_TRUE(zqsim.Await("received touch"));
    // Closing only the sending half lets zqsim see the end of the client's data while the socket
    // stays open.
    shutdown(client.Fd(), SHUT_WR);
    ASSERT_TRUE(zqsim.Await("the client closed the link"));

    std::vector<long> times;
    const auto events = zqsim.Events(&times);
    const std::vector<std::string> expected{
        "accepted; no stream",
        "silent at the stream's end; sent 0 packets, 0 bytes",
        "received setup-reply 0x1000 a 0 b 0 c 0",
        "received keep-alive 0x1007 a 0 b 0 c 0",
        "dropped header without LCDS: LCDX\\x00\\x0c\\x00\\x00",
        "received touch 0x1002 a 100 b 50 c 0",
        "the client closed the link; sent 0 packets, 0 bytes",
    };
    EXPECT_EQ(events, expected);
    ASSERT_EQ(times.size(), expected.size());
    // Times must not decrease from one line to the next.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // The keep-alive was sent 100 ms after the setup reply had been logged.
    EXPECT_GE(times[3] - times[2], 100);
}

TEST(TcpListeningTest, RefuseOnItsPortGivesConnectionRefused) {
    // A port held by nobody after the probe closes it; zqsim is told to refuse on it.
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // getsockname reads back the port the system gave the bind to port 0.
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    const std::string port = std::to_string(ntohs(address.sin_port));
    Simulator zqsim({"--tcp-port", port, "--refuse"});
    EXPECT_NE(zqsim.Ready().find("TCP port " + port + " refused"), std::string::npos);
    Client client(ntohs(address.sin_port));
    EXPECT_FALSE(client.Connected());
    // errno still holds the failure from connect in Client's constructor.
    EXPECT_EQ(errno, ECONNREFUSED);
}

TEST(TcpListeningTest, BlackholeLetsEveryAttemptHang) {
    Simulator zqsim({"--blackhole"});
    EXPECT_NE(zqsim.Ready().find("blackholed"), std::string::npos) << zqsim.Ready();
    // Neither refused nor accepted: after half a second each attempt is still under way (the
    // kernel's first SYN retry comes after a second).
    std::vector<int> attempts;
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, so connect returns at once with EINPROGRESS instead of waiting on the
        // handshake.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_in address = Loopback(zqsim.Port());
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), -1);
        EXPECT_EQ(errno, EINPROGRESS);
        attempts.push_back(fd);
    }
    std::this_thread::sleep_for(500ms);
    for (const int fd : attempts) {
        pollfd entry{fd, POLLOUT, 0};
        // With a 0 timeout poll returns at once; 0 means the socket is neither connected nor
        // failed, so the attempt is still pending.
        EXPECT_EQ(poll(&entry, 1, 0), 0) << "the attempt ended";
        close(fd);
    }
    // The hanging attempts must not keep zqsim from exiting with 0 on SIGTERM.
    EXPECT_EQ(zqsim.Stop(), 0);
}

TEST(TcpRateTest, LetsNoMoreThroughThanTheRateAndOneBurst) {
    // 4000 bytes a second; the burst is one packet (the largest of colour16.stream is 748).
    Simulator zqsim({"--stream", Colour16, "--loop", "--rate", "4000"});
    Client client(zqsim.Port());
    const auto start = Clock::now();
    std::size_t received = 0;
    char buffer[4096];
    // Bytes are counted in 50 ms polls for 600 ms; the time is measured again after the loop
    // because the last poll may run past it.
    while (Clock::now() - start < 600ms) {
        pollfd entry{client.Fd(), POLLIN, 0};
        if (poll(&entry, 1, 50) == 1) {
            const ssize_t n = recv(client.Fd(), buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0);
            received += static_cast<std::size_t>(n);
        }
    }
    // At 0.6 s the bound is 748 + 4000 * 0.6 = 3148 bytes.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A busy machine can only make it send less.
    EXPECT_LE(static_cast<double>(received), 748 + 4000 * seconds);
    // Some bytes must arrive, or sending nothing would pass the bound.
    EXPECT_GT(received, 0u);
}

TEST(TcpBackPressureTest, AClientThatStopsReadingCostsABoundedBufferAndDelaysNoOther) {
    Simulator zqsim({"--stream", Colour16, "--loop"});
    const std::string stream = ReadFile(Colour16);
    Client stalled(zqsim.Port());
    ASSERT_TRUE(zqsim.Await("accepted"));
    // The pause lets the stalled client's socket buffers fill before memory is measured.
    std::this_thread::sleep_for(200ms);
    const long before = zqsim.ResidentKilobytes();
    // Meanwhile another client is served at full speed.
    {
        Client other(zqsim.Port());
        const std::size_t count = 4 << 20;
        EXPECT_TRUE(Same(other.Read(count), Repeated(stream, count)));
    }
    std::this_thread::sleep_for(300ms);
    // Resident memory is in kilobytes, so 8 * 1024 allows less than 8 MiB of growth while the
    // stalled client waits.
    EXPECT_LT(zqsim.ResidentKilobytes() - before, 8 * 1024);
    // What waited is still the stream, byte for byte, across the interrupted writes.
    const std::size_t count = 8 << 20;
    // 8 MiB read from its start, so no byte may be lost or repeated where writes to the stalled
    // client were cut short.
    EXPECT_TRUE(Same(stalled.Read(count), Repeated(stream, count)));
}

TEST(TcpGarbageTest, AFloodOfGarbageCostsNothingAndOthersAreStillServed) {
    Simulator zqsim({"--stream", Mono});
    {
        Client flood(zqsim.Port());
        // 64 sends of 64 KiB give 4 MiB with no LCDS header.
        const std::string garbage(1 << 16, '\x5a');
        for (int i = 0; i < 64; ++i) {
            flood.Send(garbage);
        }
        // A header announcing 65535 payload bytes is dropped, so the touch right after it must
        // still decode.
        flood.Send("LCDS\xff\xff\0\0"s + Touch);
        ASSERT_TRUE(zqsim.Await("received touch 0x1002 a 100 b 50 c 0"));
    }
    const auto events = zqsim.Events();
    // Capped garbage lines keep the log short despite 4 MiB of garbage.
    EXPECT_LE(events.size(), 30u);
    Client client(zqsim.Port());
    // A new client afterwards still gets the whole 140-byte stream.
    EXPECT_TRUE(Same(client.Read(140), ReadFile(Mono)));
    EXPECT_EQ(zqsim.Stop(), 0);
}

} // namespace
