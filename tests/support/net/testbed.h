#pragma once

// The C++ side of the network test bed (tests/net/testbed): what the bed built, as its
// environment tells it, a guard that this process really runs inside the bed's PC namespace,
// and zqsim processes started in the instruments' namespaces. See tests/net/README.md.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pondrel::testbed {

struct Host {
    std::string space;   // its network namespace
    std::string address; // dotted IPv4
    std::string mac;     // "0a:52:e7:03:01:02"
    std::vector<std::uint8_t> macBytes;
};

struct Bed {
    std::string prefix;                       // of every namespace of the bed
    std::string pc;                           // the PC's namespace: this process runs in it
    std::string lanInterface;                 // the PC's link to the instruments' LAN
    std::vector<std::string> pcAddresses;     // "address/prefix", in the kernel's order
    std::vector<std::string> extraInterfaces; // one for each address after the LAN's
    std::vector<Host> instruments;            // hosts 21 to 24 of the LAN
    std::string gateway;                      // host 1 of the LAN
    std::optional<Host> far;                  // behind the router, with --router
    std::string work;                         // a folder for logs, removed with the bed
};

// The bed this process runs in; nullopt, with the reason, when the environment names none or
// this process is not in its PC namespace. A test must send nothing then.
std::optional<Bed> Current(std::string& why);

// The bed, once checked by RunNetTests; valid for the whole run.
const Bed& This();

// What the interface of this namespace has sent and received, from its counters.
std::uint64_t TxPackets(const std::string& interface);
std::uint64_t RxPackets(const std::string& interface);

// The whole lines of a zqsim log (see zqsim --help) so far; a last line that zqsim is still
// writing is left out.
std::vector<std::string> LogLines(const std::string& path);
// What a zqsim of the bed (started with --zqsim) logged; role i1 ... i4, far.
std::vector<std::string> BedLog(const std::string& role);

// A counter of this namespace's kernel from /proc/net/snmp: protocol "Tcp", "Udp", ..., and the
// field's name ("ActiveOpens"). Throws when there is no such counter.
std::uint64_t SnmpCounter(const std::string& protocol, const std::string& field);

// A zqsim in another namespace of the bed (root only), started with arguments and a log file
// of its own, and ready to answer when the constructor returns. Stopped with SIGTERM at
// Stop() or destruction.
class Zqsim {
public:
    Zqsim(const std::string& program, const std::string& space,
          const std::vector<std::string>& arguments);
    ~Zqsim();
    Zqsim(const Zqsim&) = delete;
    Zqsim& operator=(const Zqsim&) = delete;

    // Ends it with SIGTERM and gives its exit status: 0 when it ended cleanly.
    int Stop();
    // The whole lines that it logged so far (see LogLines).
    std::vector<std::string> Log() const;

private:
    int pid_ = -1;
    std::string log_;
};

// Where this process reads a file that the bed was given with --share, or a file inside a folder
// given so: the bed's copy in its work folder, which every user may read. An unprivileged command
// (--as-nobody) may not reach the checkout at all (a home folder of mode 0700), so what it opens
// itself goes through here. The path itself when the bed holds no copy of it.
std::string Shared(const std::string& path);

// The main of a network test program: refuses to run any test outside the bed (listing them
// is allowed), then runs the tests that the filter selects. A filter that selects none fails.
int RunNetTests(int argc, char** argv);

} // namespace pondrel::testbed
