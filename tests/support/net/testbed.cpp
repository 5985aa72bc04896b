/*
 * Reads the bed's description from the PONDREL_NET_* environment variables and keeps it, once
 * RunNetTests has checked that this process shares the PC's network namespace, in a file-local Bed
 * that This(), BedLog and Shared read. Before RunNetTests assigns it, that Bed is default-built:
 * every field is empty, Shared returns paths unchanged and This() gives an empty bed. Zqsim starts
 * a program through "ip netns exec", waits for its ready line, and ends it with SIGTERM and then
 * SIGKILL. Packet and protocol counters come straight from sysfs and /proc/net/snmp.
 */
#include "tests/support/net/testbed.h"

#include "tests/support/first_line.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace pondrel::testbed {

namespace {

// An unset variable and an empty one both give "", so Current treats them alike.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Empty pieces are dropped, so doubled, leading or trailing separators add no words: "a  b " gives
// {"a", "b"}, and "" gives none.
std::vector<std::string> Words(const std::string& text, char separator = ' ') {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (std::getline(in, word, separator)) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

// Each colon-separated part is read as hex, so "0a:52:e7" gives {0x0A, 0x52, 0xE7}; std::stoul
// throws on a part that is not hex.
std::vector<std::uint8_t> MacBytes(const std::string& mac) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& part : Words(mac, ':')) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(part, nullptr, 16)));
    }
    return bytes;
}

// Expects "space,address,mac" with exactly three non-empty parts; anything else gives nullopt.
std::optional<Host> ParseHost(const std::string& text) {
    const auto parts = Words(text, ',');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    return Host{parts[0], parts[1], parts[2], MacBytes(parts[2])};
}

// A missing interface or a file without a number throws instead of returning 0.
std::uint64_t Counter(const std::string& interface, const char* name) {
    std::ifstream in("/sys/class/net/" + interface + "/statistics/" + name);
    std::uint64_t value = 0;
    if (!(in >> value)) {
        throw std::runtime_error("no counter " + std::string(name) + " for " + interface);
    }
    return value;
}

Bed checked;

} // namespace

// The namespace check runs only once prefix and pc are known, and the remaining variables are read
// only after it passes.
std::optional<Bed> Current(std::string& why) {
    Bed bed;
    bed.prefix = Variable("PONDREL_NET_PREFIX");
    bed.pc = Variable("PONDREL_NET_PC");
    if (bed.prefix.empty() || bed.pc.empty()) {
        why = "not started by tests/net/testbed";
        return std::nullopt;
    }
    // The same namespace as the bed's PC: the same nsfs inode.
    struct stat mine {};
    struct stat pc {};
    // A PC namespace with no entry under /run/netns fails its stat and is reported as not being
    // inside it.
    if (stat("/proc/self/ns/net", &mine) != 0 || stat(("/run/netns/" + bed.pc).c_str(), &pc) != 0 ||
        mine.st_dev != pc.st_dev || mine.st_ino != pc.st_ino) {
        why = "not inside the namespace " + bed.pc;
        return std::nullopt;
    }
    bed.lanInterface = Variable("PONDREL_NET_LAN_IF");
    bed.pcAddresses = Words(Variable("PONDREL_NET_PC_ADDRESSES"));
    bed.extraInterfaces = Words(Variable("PONDREL_NET_EXTRA_IFS"));
    // Entries are separated by blanks; an entry without exactly three comma-separated parts is
    // skipped silently.
    for (const std::string& text : Words(Variable("PONDREL_NET_INSTRUMENTS"))) {
        if (const auto host = ParseHost(text)) {
            bed.instruments.push_back(*host);
        }
    }
    bed.gateway = Variable("PONDREL_NET_GATEWAY");
    bed.far = ParseHost(Variable("PONDREL_NET_FAR"));
    bed.work = Variable("PONDREL_NET_WORK");
    return bed;
}

const Bed& This() {
    return checked;
}

std::uint64_t TxPackets(const std::string& interface) {
    return Counter(interface, "tx_packets");
}
std::uint64_t RxPackets(const std::string& interface) {
    return Counter(interface, "rx_packets");
}

std::vector<std::string> LogLines(const std::string& path) {
    std::ifstream in(path);
    const std::string log{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> lines;
    // Only text that a newline ends becomes a line: "a\nb\nc" gives {"a", "b"}. A missing file
    // reads as empty and gives no lines.
    for (std::size_t at = 0, end = log.find('\n'); end != std::string::npos;
         at = end + 1, end = log.find('\n', at)) {
        lines.push_back(log.substr(at, end - at));
    }
    return lines;
}

std::vector<std::string> BedLog(const std::string& role) {
    return LogLines(checked.work + "/zqsim-" + role + ".log");
}

std::uint64_t SnmpCounter(const std::string& protocol, const std::string& field) {
    std::ifstream in("/proc/net/snmp");
    const std::string prefix = protocol + ": ";
    std::string line;
    std::vector<std::string> names;
    while (std::getline(in, line)) {
        // rfind with position 0 matches only at the start, so this keeps only lines that begin
        // with the prefix.
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        std::istringstream words(line.substr(prefix.size()));
        std::vector<std::string> row{std::istream_iterator<std::string>(words), {}};
        // With names set, each later line of the protocol is searched; the loop stops at the
        // shorter of names and row.
        if (names.empty()) {
            names = row; // the protocol's first line names the fields, its second holds them
            continue;
        }
        for (std::size_t i = 0; i < names.size() && i < row.size(); ++i) {
            if (names[i] == field) {
                return std::stoull(row[i]);
            }
        }
    }
    throw std::runtime_error("no " + protocol + " " + field + " in /proc/net/snmp");
}

Zqsim::Zqsim(const std::string& program, const std::string& space,
             const std::vector<std::string>& arguments) {
    // The process id together with this per-process count keeps two Zqsim objects, in one process
    // or in several, from sharing a log file.
    static int started = 0;
    log_ = checked.work + "/zqsim-" + std::to_string(getpid()) + "-" + std::to_string(++started) +
           ".log";
    std::vector<std::string> words{"ip", "netns", "exec", space, program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back("--log");
    words.push_back(log_);
    // It says when it listens.
    const testing::StartedProgram launched =
        testing::StartAndReadFirstLine(std::move(words), std::chrono::seconds(5));
    pid_ = launched.pid;
    const std::string& said = launched.said;
    // said is empty or partial when the wait ran out. Because a throwing constructor runs no
    // destructor, Stop must be called here so that the child does not outlive the object.
    if (said.rfind("zqsim: ready", 0) != 0) {
        Stop();
        throw std::runtime_error("zqsim did not start in " + space + ": " + said);
    }
}

Zqsim::~Zqsim() {
    Stop();
}

// pid_ is -1 after any Stop, so a second Stop, or the destructor after Stop, returns -1 without
// signalling.
int Zqsim::Stop() {
    if (pid_ < 0) {
        return -1;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    // Two seconds to end; then it is killed, and that is no clean end.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A normal exit gives its code, and a signal gives 128 plus its number: an end by
            // SIGTERM gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    // The blocking waitpid reaps the child after SIGKILL, so no zombie remains.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return 128 + SIGKILL;
}

std::vector<std::string> Zqsim::Log() const {
    return LogLines(log_);
}

// With no work folder, for example before RunNetTests, the path comes back unchanged.
std::string Shared(const std::string& path) {
    if (checked.work.empty()) {
        return path;
    }
    // The bed copies each share to the same absolute path below "shared".
    const std::filesystem::path copy =
        std::filesystem::path(checked.work) / "shared" /
        std::filesystem::absolute(path).lexically_normal().relative_path();
    std::error_code error;
    // An error while testing existence counts as no copy.
    return std::filesystem::exists(copy, error) ? copy.string() : path;
}

int RunNetTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing returns before the bed check, so tests can be listed outside the bed.
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    std::string why;
    const auto bed = Current(why);
    if (!bed) {
        std::fprintf(stderr,
                     "%s: %s. Network tests send broadcasts and ARP requests; they run only "
                     "inside the test bed: tests/net/testbed -- %s\n",
                     argv[0], why.c_str(), argv[0]);
        // 2 tells a refused run apart from the 0 or 1 of RUN_ALL_TESTS.
        return 2;
    }
    // This must be assigned before the tests run, since they read the bed through This().
    checked = *bed;
    const int status = RUN_ALL_TESTS();
    // A filter that matches no test (a test renamed, a pattern mistyped) would otherwise pass
    // with nothing checked; GoogleTest knows what the filter selected only after the run.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "%s: the filter \"%s\" selects no test\n", argv[0],
                     ::testing::GTEST_FLAG(filter).c_str());
        return 1;
    }
    return status;
}

} // namespace pondrel::testbed
