/*
 * Helpers for the link tests. They read the TCP lines of the bed's zqsim logs, count the ARP
 * requests this host sends on a packet socket, run the replay tool on a stream and decode the BMP
 * it writes, and compare pictures pixel by pixel. LinkWindowTest builds the program's forms in the
 * entry's order and points the program-wide pointers at them. SetUp then installs a modal driver
 * that calls Answer at each showing of a modal window. PressConnect stores the choice and address
 * that Answer reads, clicks the connect button, and returns the Press record that Answer filled
 * during that click. TearDown undoes all of this in reverse order.
 */
#include "tests/net/link/link_rig.h"

#include "app/forms.h"
#include "cg/cg.h"
#include "platform/net/socket_udp_client.h"
#include "tests/support/bmp_reader.h"
#include "ui_main_form.h"
#include "ui_zq_select_dlg.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

extern char** environ;

namespace pondrel::linktest {

Target Instrument(int n) {
    // n counts from 1, so it indexes n - 1; at() throws std::out_of_range for 0 or for any n past
    // the bed's list. The role is "i" followed by n, e.g. "i3".
    const testbed::Host& host = testbed::This().instruments.at(static_cast<std::size_t>(n - 1));
    return {"i" + std::to_string(n), host.address};
}

Target Far() {
    // The far host is read through value(), so the bed must define one.
    return {"far", testbed::This().far.value().address};
}

QString Line(const char* version, const char* tagSerial, const std::string& address) {
    // Pads the version to 10 characters and the tag with serial to 11, each followed by a space,
    // so the address starts at column 23. leftJustified does not cut longer text, so a longer
    // field shifts the address right.
    return QString::fromLatin1(version).leftJustified(10, QLatin1Char(' ')) + QLatin1Char(' ') +
           QString::fromLatin1(tagSerial).leftJustified(11, QLatin1Char(' ')) + QLatin1Char(' ') +
           QString::fromStdString(address);
}

std::vector<TcpEvent> LastConnection(const Target& target) {
    std::vector<TcpEvent> all;
    for (const std::string& line : testbed::BedLog(target.role)) {
        std::istringstream words(line);
        std::string tcp, unit;
        TcpEvent event;
        // A line reads "tcp PEER 120 ms EVENT..."; the fourth word must be the literal "ms". The
        // rest of the line, after leading blanks, becomes the event.
        if (!(words >> tcp >> event.peer >> event.ms >> unit) || tcp != "tcp" || unit != "ms") {
            continue; // the UDP side's lines
        }
        std::getline(words >> std::ws, event.event);
        all.push_back(event);
    }
    // Searches from the end for the last "accepted" event; rfind with position 0 is a prefix test.
    const auto accepted = std::find_if(all.rbegin(), all.rend(), [](const TcpEvent& e) {
        return e.event.rfind("accepted", 0) == 0;
    });
    std::vector<TcpEvent> connection;
    if (accepted == all.rend()) {
        return connection;
    }
    const std::string peer = accepted->peer;
    // base() of a reverse iterator points one past its element, so prev gives the accepted line
    // itself. From there only lines of the same peer are kept, which skips other connections'
    // lines interleaved after it.
    for (auto it = std::prev(accepted.base()); it != all.end(); ++it) {
        if (it->peer == peer) {
            connection.push_back(*it);
        }
    }
    return connection;
}

std::vector<TcpEvent> Events(const std::vector<TcpEvent>& connection, const std::string& begins) {
    std::vector<TcpEvent> found;
    for (const TcpEvent& event : connection) {
        if (event.event.rfind(begins, 0) == 0) {
            found.push_back(event);
        }
    }
    return found;
}

// The pointer points into the caller's vector and is valid only while that vector lives.
const TcpEvent* ClientEnded(const std::vector<TcpEvent>& connection) {
    for (const TcpEvent& event : connection) {
        if (event.event.rfind("the client closed the link", 0) == 0 ||
            event.event.rfind("reset by the client", 0) == 0) {
            return &event;
        }
    }
    return nullptr;
}

ArpRequestWatch::ArpRequestWatch() {
    // This index serves both to bind the socket and to reject frames seen on other links in
    // RequestsFor.
    interface_ = static_cast<int>(if_nametoindex(testbed::This().lanInterface.c_str()));
    // The frames of one link, without their Ethernet header. Only a socket of every protocol
    // sees what the host sends (the program's own ARP requests go out on a packet socket too);
    // a filter keeps the ARP messages. Without CAP_NET_RAW the socket cannot be had, and the
    // watch stays closed.
    fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd_ < 0) {
        return;
    }
    // A = the frame's protocol; ARP: keep the whole frame, else drop it.
    sock_filter onlyArp[] = {
        {BPF_LD | BPF_H | BPF_ABS, 0, 0, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL)},
        {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, ETH_P_ARP},
        {BPF_RET | BPF_K, 0, 0, 0xFFFF},
        {BPF_RET | BPF_K, 0, 0, 0},
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(onlyArp)), onlyArp};
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ALL);
    link.sll_ifindex = interface_;
    // A failed socket() leaves the watch closed, but a socket that cannot be filtered or bound
    // throws instead.
    if (setsockopt(fd_, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0 ||
        bind(fd_, reinterpret_cast<const sockaddr*>(&link), sizeof link) != 0) {
        throw std::runtime_error("the ARP watch: " + std::string(std::strerror(errno)));
    }
}

ArpRequestWatch::~ArpRequestWatch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

// Counts accumulate over calls: each call drains every frame queued so far, then looks up the
// address.
int ArpRequestWatch::RequestsFor(const std::string& address) {
    if (fd_ < 0) {
        return 0;
    }
    for (;;) {
        std::uint8_t frame[128];
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            recvfrom(fd_, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            break; // EAGAIN: every frame so far is counted
        }
        // An IPv4-over-Ethernet request (operation 1) that this host sent; the address asked
        // for is the target protocol address at offset 24.
        if (from.sll_pkttype != PACKET_OUTGOING || from.sll_ifindex != interface_ ||
            from.sll_protocol != htons(ETH_P_ARP) || n < 28 || frame[2] != 0x08 ||
            frame[3] != 0x00 || frame[6] != 0 || frame[7] != 1) {
            // The datagram packet socket strips the Ethernet header, so offsets start at the ARP
            // header. Bytes 2-3 are protocol type 0x0800, bytes 6-7 are operation 1. The target
            // protocol address starts at 2+2+1+1+2+6+4+6 = 24, so at least 28 bytes are needed.
            continue;
        }
        std::uint32_t asked = 0;
        // Keeps the four address bytes in the frame's order as the map key.
        std::memcpy(&asked, frame + 24, 4);
        ++counts_[asked];
    }
    const auto found = counts_.find(nettest::Address(address));
    return found == counts_.end() ? 0 : found->second;
}

std::string GoldenStream(const std::string& name) {
    // E.g. "mono" gives PONDREL_GOLDEN_DIR/mono.stream before testbed::Shared maps it.
    return testbed::Shared(std::string(PONDREL_GOLDEN_DIR) + "/" + name + ".stream");
}

std::uintmax_t FileSize(const std::string& path) {
    // std::filesystem::file_size throws filesystem_error when the file is missing.
    return std::filesystem::file_size(path);
}

Replayed Replay(const std::string& stream, const std::vector<std::string>& arguments) {
    // QTemporaryDir removes the folder and its files when it is destroyed, so the picture and the
    // sent file are read before this function returns.
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        throw std::runtime_error("no temporary folder for replay's picture");
    }
    const std::string out = folder.filePath(QStringLiteral("replay.bmp")).toStdString();
    const std::string sent = folder.filePath(QStringLiteral("replay.sent")).toStdString();
    // argv becomes: the tool, --sent=PATH, the caller's arguments, the stream, and the output BMP
    // path.
    std::vector<std::string> words{testbed::Shared(PONDREL_REPLAY), "--sent=" + sent};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back(stream);
    words.push_back(out);
    std::vector<char*> argv;
    // data() gives writable pointers into words, which is not changed afterwards, so the pointers
    // stay valid through posix_spawn.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdout is silenced; stderr still reaches the test's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // When the spawn fails, waitpid is skipped; a nonzero exit code or a death by signal also
    // throws.
    if (error != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error("replay failed on " + stream);
    }
    std::ifstream in(out, std::ios::binary);
    // Reads the whole BMP into memory as bytes.
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    std::string why;
    const auto bmp = testing::DecodeBmp(file, &why);
    if (!bmp) {
        throw std::runtime_error("replay's picture of " + stream + ": " + why);
    }
    // Each setup reply is one 20-byte message.
    return {{bmp->width, bmp->height, bmp->pixels}, FileSize(sent) / 20};
}

Picture Shown(TMainForm& form) {
    return {form.ui->Img->PictureWidth(), form.ui->Img->PictureHeight(), form.ui->Img->Pixels()};
}

std::string Difference(const Picture& shown, const Picture& expected) {
    // A size mismatch is reported alone, without comparing pixels.
    if (shown.width != expected.width || shown.height != expected.height ||
        shown.pixels.size() != expected.pixels.size()) {
        return "size " + std::to_string(shown.width) + " x " + std::to_string(shown.height) +
               ", expected " + std::to_string(expected.width) + " x " +
               std::to_string(expected.height);
    }
    std::size_t differing = 0;
    std::string first;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
        // Only the low 24 bits are compared, since a BMP holds no more.
        const std::uint32_t got = shown.pixels[i] & 0xFFFFFF;
        const std::uint32_t want = expected.pixels[i] & 0xFFFFFF;
        if (got == want) {
            continue;
        }
        // Only the first differing pixel is described. E.g. with width 320, index 645 is reported
        // as (5, 2).
        if (differing++ == 0) {
            std::ostringstream text;
            text << "pixel (" << i % static_cast<std::size_t>(shown.width) << ", "
                 << i / static_cast<std::size_t>(shown.width) << ") is 0x" << std::hex << got
                 << ", expected 0x" << want;
            first = text.str();
        }
    }
    return differing == 0 ? std::string()
                          : first + "; " + std::to_string(differing) + " pixels differ";
}

// Checks columns x to width - 1 of every row; when x is at least the width, nothing is checked and
// the result is false.
bool DrawnFrom(TMainForm& form, int x) {
    const Picture shown = Shown(form);
    for (int y = 0; y < shown.height; ++y) {
        for (int column = x; column < shown.width; ++column) {
            if ((shown.pixels[static_cast<std::size_t>(y * shown.width + column)] & 0xFFFFFF) !=
                0) {
                return true;
            }
        }
    }
    return false;
}

namespace {

// Chooses a line of the dialog's list as the user does: opens the list and clicks the line.
void ChooseLine(TZQSelectDlg& dialog, int index) {
    QComboBox* list = dialog.ui->CBList;
    // Opens the popup first, so the line has a place on screen where the click can land.
    list->showPopup();
    QAbstractItemView* view = list->view();
    const QRect line = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, line.center());
}

} // namespace

void LinkWindowTest::SetUp() {
    // Records in the test's report which ARP path the services report.
    RecordProperty("arp_path",
                   LinuxNetworkServices::MayOpenPacketSocket() ? "packet socket" : "kernel");
    // As the entry creates them, in its order; the selection dialog's constructor scans.
    form = std::make_unique<TMainForm>(Arguments(), services);
    // The program-wide pointers point at the fixture's objects; TearDown clears each one before
    // destroying its object.
    MainForm = form.get();
    dialog = std::make_unique<TZQSelectDlg>(form->ProgramSwitches().ZoneMode, services,
                                            std::make_unique<SocketUdpClient>(), form.get());
    ZQSelectDlg = dialog.get();
    about = std::make_unique<TAboutBox>(form.get());
    AboutBox = about.get();

    driver_ = std::make_unique<testing::ModalDriver>([this](QWidget* modal) { Answer(modal); },
                                                     testing::ModalDriver::Repeat::EachShowing);

    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void LinkWindowTest::Answer(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // The box is the timer's context, so the delayed press is dropped if the box is destroyed
        // first.
        if (holdBoxesMs_ > 0) {
            QTimer::singleShot(holdBoxesMs_, box,
                               [box] { testing::ModalDriver::Press(box, QMessageBox::Ok); });
        } else {
            testing::ModalDriver::Press(box, QMessageBox::Ok);
        }
        return;
    }
    auto* shown = qobject_cast<TZQSelectDlg*>(modal);
    if (shown == nullptr) {
        return;
    }
    // The Press fields add up over every showing in one press; PressConnect resets them.
    ++press_.dialogs;
    press_.preset = shown->ui->IPadrs->text();
    for (int i = 0; i < shown->ui->CBList->count(); ++i) {
        press_.lines.append(shown->ui->CBList->itemText(i));
    }
    switch (choice_) {
    case Choice::Listed: {
        const QString address = QString::fromStdString(address_);
        // The first line ending with the address; press_.lines was copied in list order, so its
        // offset is the row in the combo box.
        const auto line = std::find_if(press_.lines.begin(), press_.lines.end(),
                                       [&](const QString& l) { return l.endsWith(address); });
        if (line == press_.lines.end()) {
            ADD_FAILURE() << "the scan listed no line for " << address_;
            // Cancels, so that the dialog closes and the press can return despite the failure.
            QTest::mouseClick(shown->ui->CancelBtn, Qt::LeftButton);
            return;
        }
        ChooseLine(*shown, static_cast<int>(line - press_.lines.begin()));
        // SelectedLine is read after the line is chosen and before OK closes the dialog.
        press_.chosen = shown->SelectedLine;
        QTest::mouseClick(shown->ui->OKBtn, Qt::LeftButton);
        break;
    }
    case Choice::Typed:
        shown->ui->IPadrs->clear();
        QTest::keyClicks(shown->ui->IPadrs, QString::fromStdString(address_));
        QTest::mouseClick(shown->ui->OKBtn, Qt::LeftButton);
        break;
    case Choice::Cancel:
        QTest::mouseClick(shown->ui->CancelBtn, Qt::LeftButton);
        break;
    }
    // A dialog still open after OK or Cancel is cancelled, so its modal loop ends and the test
    // does not hang.
    if (shown->isVisible()) {
        ADD_FAILURE() << "the selection dialog stayed open";
        QTest::mouseClick(shown->ui->CancelBtn, Qt::LeftButton);
    }
}

void LinkWindowTest::TearDown() {
    // The driver goes first, so no modal window is answered while the forms are being destroyed.
    driver_.reset();
    // The last created first, as the entry destroys them.
    AboutBox = nullptr;
    about.reset();
    ZQSelectDlg = nullptr;
    dialog.reset();
    MainForm = nullptr;
    form.reset();
    CodePage = 932; // program-wide: the next test starts as the program does
}

LinkWindowTest::Press LinkWindowTest::PressConnect(Choice choice, const std::string& address) {
    choice_ = choice;
    address_ = address;
    // The click runs the handler, including any modal loop in which Answer fills press_, so the
    // returned value is complete.
    press_ = Press{};
    QTest::mouseClick(form->ui->ConnectBtn, Qt::LeftButton);
    return press_;
}

void LinkWindowTest::ConnectTo(const Target& target, Choice choice) {
    const Press press = PressConnect(choice, target.address);
    // Exactly one dialog must have opened, and the socket must become active within PatienceMs.
    ASSERT_EQ(press.dialogs, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ClientSocket.Active(); }, PatienceMs))
        << "no link to " << target.address;
}

} // namespace pondrel::linktest
