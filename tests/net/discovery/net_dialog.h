#pragma once

// The real selection dialog on the test bed's network: the Linux network services and the socket
// UDP client, with a modal run driven from the event loop as the offscreen dialog tests drive it.

#include "discovery/zq_select_dlg.h"
#include "platform/net/linux_network_services.h"
#include "platform/net/socket_udp_client.h"
#include "tests/support/candidate_line.h"
#include "tests/support/net/net_helpers.h"
#include "tests/support/qt/modal_driver.h"
#include "tests/support/qt/select_dialog_run.h"
#include "ui_zq_select_dlg.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QComboBox>
#include <QMessageBox>
#include <QTest>

// Failures print texts, not their code units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pondrel::nettest {

using pondrel::testing::L;

inline const QString NoTarget = QStringLiteral("指定したアドレスに測定器がありません");

// How this process's ARP requests go, for the notes: its own requests on a packet socket (root)
// or the kernel's resolution (a user without rights). Printed by every test that asks.
inline std::string ArpPath() {
    return LinuxNetworkServices::MayOpenPacketSocket() ? "packet socket" : "kernel";
}

inline void RecordArpPath() {
    ::testing::Test::RecordProperty("arp_path", ArpPath());
    std::printf("arp path: %s\n", ArpPath().c_str());
    std::fflush(stdout);
}

// An address of the bed's instruments, by instrument number 1 to 4.
inline const std::string& Instrument(int n) {
    return testbed::This().instruments.at(static_cast<std::size_t>(n - 1)).address;
}

// The counter of UDP datagrams that the kernel of this namespace dropped because the receiving
// socket's buffer was full ("RcvbufErrors" of /proc/net/snmp).
inline std::uint64_t UdpDatagramsDroppedForFullBuffers() {
    return testbed::SnmpCounter("Udp", "RcvbufErrors");
}

// Runs a command (as root, on the bed's namespaces) and waits for it; true when it succeeded.
bool RunCommand(const std::vector<std::string>& words);

// The name that the bed gives every host's link inside its own namespace.
std::string HostLink();

using testbed::BedLog;
// The lines of a zqsim log that record a request of that kind ("version", "codepage").
std::vector<std::string> Requests(const std::vector<std::string>& log, const std::string& kind);

// The dialog on the real network, and how long its construction (the first scan) took.
class NetDialog {
public:
    explicit NetDialog(bool zoneMode = false);

    TZQSelectDlg& operator*() { return *dialog_; }
    TZQSelectDlg* operator->() { return dialog_.get(); }

    Clock::duration constructionTime{};

    QStringList Lines() const;
    // Presses the rescan button outside a modal run; gives the scan's time.
    Clock::duration Rescan();

    // What one modal run came to.
    using RunResult = testing::SelectDialogRun;

    // Runs the dialog modally with the address; `user` acts inside the run, and whatever it
    // leaves open is then cancelled. Message boxes are answered with OK.
    RunResult RunModal(const QString& address, const std::function<void(TZQSelectDlg&)>& user);

    // Types the address into the empty field and presses OK, in a modal run.
    RunResult TypeAndConfirm(const std::string& address);

private:
    LinuxNetworkServices services_;
    std::unique_ptr<TZQSelectDlg> dialog_;
};

} // namespace pondrel::nettest
