#pragma once

// The program's windows on the test bed's network, made as the entry makes them: the main window
// with the Linux network services, the selection dialog with the socket UDP client (its
// constructor runs the first scan on the bed's LAN) and the version dialog. Beside them what the
// link's tests read: the TCP lines of the bed's zqsim logs, the ARP requests that leave the PC,
// the PC's TCP connection attempts, and what tools/replay draws of a stream.

#include "about/about_box.h"
#include "app/main_form.h"
#include "discovery/zq_select_dlg.h"
#include "platform/net/linux_network_services.h"
#include "tests/support/net/net_helpers.h"
#include "tests/support/qt/link_look.h"
#include "tests/support/qt/modal_driver.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

// Failures print texts, not their code units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pondrel::linktest {

using namespace std::chrono_literals;

// The generous bound of every wait for something that the network or the window does: the
// machine may be loaded. Timing is never judged by it.
constexpr int PatienceMs = 40000;

// Runs the event loop until done() holds or the patience runs out, for a wait whose outcome the
// assertion after it judges with a better message than "timed out".
template <class Done>
void Await(Done done) {
    static_cast<void>(QTest::qWaitFor(done, PatienceMs));
}

// --- The bed's instruments and their zqsim logs ---

struct Target {
    std::string role;    // of the zqsim log: i1 ... i4, far
    std::string address; // dotted
};

// Instrument n (1 to 4) of the LAN, and the one behind the router.
Target Instrument(int n);
Target Far();

// A candidate line written out independently of the program: version, tag with serial, address
// in columns of 10 and 11.
QString Line(const char* version, const char* tagSerial, const std::string& address);

// One TCP line of a zqsim log: "tcp PEER MS ms EVENT", MS since the connection.
struct TcpEvent {
    std::string peer;
    long long ms = 0;
    std::string event;
};

// The TCP lines of the last connection that the instrument accepted; empty before any.
std::vector<TcpEvent> LastConnection(const Target& target);
// Of those, the ones whose event begins with the text.
std::vector<TcpEvent> Events(const std::vector<TcpEvent>& connection, const std::string& begins);
// Whether the client ended the connection (an orderly close or a reset by the client).
const TcpEvent* ClientEnded(const std::vector<TcpEvent>& connection);

// --- The PC's side of the network ---

// Counts the ARP requests that leave the PC's LAN link, by the address asked for, on a packet
// socket of the test's own; that needs root: without it Available() is false.
class ArpRequestWatch {
public:
    ArpRequestWatch();
    ~ArpRequestWatch();
    ArpRequestWatch(const ArpRequestWatch&) = delete;
    ArpRequestWatch& operator=(const ArpRequestWatch&) = delete;

    bool Available() const { return fd_ >= 0; }
    // The requests for the address seen since the watch was opened.
    int RequestsFor(const std::string& address);

private:
    int fd_ = -1;
    int interface_ = 0;
    std::map<std::uint32_t, int> counts_;
};

// The TCP connection attempts that this namespace's kernel has made ("ActiveOpens").
inline std::uint64_t TcpActiveOpens() {
    return testbed::SnmpCounter("Tcp", "ActiveOpens");
}

// --- Pictures ---

// The golden stream of that name (tests/golden/NAME.stream, or the bed's copy when the bed
// shares the folder): its path and its size.
std::string GoldenStream(const std::string& name);
std::uintmax_t FileSize(const std::string& path);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // window colours, red in bits 0-7, from the top row
};

// What tools/replay makes of a stream with the arguments: the picture, read back from the BMP
// that it writes, and the number of setup replies among what it sends back.
struct Replayed {
    Picture picture;
    std::size_t setupReplies = 0;
};
Replayed Replay(const std::string& stream, const std::vector<std::string>& arguments);
// The picture that the window shows now.
Picture Shown(TMainForm& form);
// "" when the pictures are equal in size and in every pixel (24 bits, what a BMP holds);
// otherwise the first difference and the number of differing pixels.
std::string Difference(const Picture& shown, const Picture& expected);

// --- The window ---

// Each state's look and the black picture after a disconnect, as the loopback tests check them.
using testing::Connected;
using testing::ConnectFailed;
using testing::Connecting;
using testing::ErrorOnAnOpenLink;
using testing::ExpectBlack;
using testing::ExpectLook;
using testing::NotConnected;
using testing::NotConnectedText;
using testing::StateLook;

// Whether the picture has a pixel that is not black at x or beyond.
bool DrawnFrom(TMainForm& form, int x);

// How the user answers the selection dialog of one press of the connect button.
enum class Choice {
    Listed, // the scan's line of the address, chosen in the list
    Typed,  // the address typed into the field
    Cancel,
};

// A fixture with the program's three forms, shown, and a driver of modal windows that runs for
// the whole test: it answers the selection dialog as the last PressConnect asks and every message
// box with OK, and records the boxes.
class LinkWindowTest : public ::testing::Test {
protected:
    virtual Parameters Arguments() const { return {}; }
    void SetUp() override;
    void TearDown() override;

    // What the selection dialog showed and took in one press.
    struct Press {
        int dialogs = 0;
        QString preset;    // the address field as the dialog opened
        QStringList lines; // the scan's lines as the dialog opened
        QString chosen;    // the line chosen in the list, for Choice::Listed
    };
    // Presses the connect button; the selection dialog, if it opens, is answered by choice (OK
    // after choosing or typing the address). Returns once the button's handler has returned.
    Press PressConnect(Choice choice, const std::string& address = std::string());
    // Connects to the target and waits for the link to come up.
    void ConnectTo(const Target& target, Choice choice = Choice::Typed);

    const std::vector<testing::SeenBox>& Boxes() const { return driver_->Boxes(); }
    // From now on each message box is answered only once it has been shown for that long, as by
    // a user who leaves it open; 0 (the default) answers at once.
    void HoldBoxes(int milliseconds) { holdBoxesMs_ = milliseconds; }

    LinuxNetworkServices services;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TZQSelectDlg> dialog;
    std::unique_ptr<TAboutBox> about;

private:
    // Answers a modal window that has just been shown.
    void Answer(QWidget* modal);

    // The selection dialog is the same window at every press, so it is answered anew each time
    // it is shown.
    std::unique_ptr<testing::ModalDriver> driver_;
    int holdBoxesMs_ = 0;
    Choice choice_ = Choice::Cancel;
    std::string address_;
    Press press_;
};

} // namespace pondrel::linktest
