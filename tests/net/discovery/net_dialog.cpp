/*
 * Helpers for the discovery tests: running bed commands, naming the instruments' link, filtering
 * simulator logs for requests, and NetDialog, which builds TZQSelectDlg with a SocketUdpClient and
 * times its construction and rescans.
 */
#include "tests/net/discovery/net_dialog.h"

#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace pondrel::nettest {

bool RunCommand(const std::vector<std::string>& words) {
    // posix_spawnp takes non-const char*, so the words are copied and the copy's buffers are
    // handed over, ended by nullptr.
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& word : copy) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is searched in PATH; if the spawn fails, there is nothing to wait for.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    // Only a normal exit with status 0 counts; a death by signal is a failure.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string HostLink() {
    // The PC's LAN link is pt<pid>-lan; every other namespace's own link is pt<pid>-eth.
    std::string link = testbed::This().lanInterface;
    // rfind keeps everything up to the last '-', so "pt1234-lan" gives "pt1234-eth"; with no '-',
    // npos + 1 is 0 and the result is just "eth".
    return link.substr(0, link.rfind('-') + 1) + "eth";
}

std::vector<std::string> Requests(const std::vector<std::string>& log, const std::string& kind) {
    std::vector<std::string> found;
    for (const std::string& line : log) {
        // rfind at position 0 is a starts-with test on the prefix "request <kind> from ".
        if (line.rfind("request " + kind + " from ", 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

NetDialog::NetDialog(bool zoneMode) {
    const auto start = Clock::now();
    dialog_ =
        std::make_unique<TZQSelectDlg>(zoneMode, services_, std::make_unique<SocketUdpClient>());
    // Covers all of TZQSelectDlg's construction.
    constructionTime = Clock::now() - start;
}

QStringList NetDialog::Lines() const {
    QStringList lines;
    for (int i = 0; i < dialog_->ui->CBList->count(); ++i) {
        lines.append(dialog_->ui->CBList->itemText(i));
    }
    return lines;
}

Clock::duration NetDialog::Rescan() {
    const auto start = Clock::now();
    QTest::mouseClick(dialog_->ui->ReScanBtn, Qt::LeftButton);
    return Clock::now() - start;
}

NetDialog::RunResult NetDialog::RunModal(const QString& address,
                                         const std::function<void(TZQSelectDlg&)>& user) {
    return testing::RunSelectDialog(*dialog_, address, user);
}

NetDialog::RunResult NetDialog::TypeAndConfirm(const std::string& address) {
    // address is captured by reference; the lambda runs inside RunModal, while address is still
    // alive.
    return RunModal(QString(), [&](TZQSelectDlg& dialog) {
        QTest::keyClicks(dialog.ui->IPadrs, QString::fromStdString(address));
        QTest::mouseClick(dialog.ui->OKBtn, Qt::LeftButton);
    });
}

} // namespace pondrel::nettest
