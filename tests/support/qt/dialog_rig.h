#pragma once

// A selection dialog on fake network services and a fake UDP client, with instruments that
// answer as a test sets them up, and a modal run driven from the event loop.

#include "discovery/zq_select_dlg.h"
#include "tests/support/qt/fake_network.h"
#include "tests/support/qt/modal_driver.h"
#include "tests/support/qt/select_dialog_run.h"
#include "ui_zq_select_dlg.h"

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QMessageBox>
#include <QTest>

// Failures print texts, not their code units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace pondrel::testing {

constexpr HardwareAddress NoHardware{};

class DialogRig {
public:
    FakeClock clock;
    FakeNetworkServices services{clock};

    DialogRig() : pending_(std::make_unique<FakeUdpClient>(clock)), udp_(pending_.get()) {}

    // The client before the dialog takes it, and after.
    FakeUdpClient& Udp() { return *udp_; }

    // An instrument at `address` that answers the broadcast and requests to its address (or to
    // a broadcast address) with `reply` to "version" and `codePage` to "codepage"; nullptr
    // answers nothing. ARP finds it when `hardware` is given.
    void AddInstrument(const char* address, std::optional<HardwareAddress> hardware,
                       const char* reply, const char* codePage = nullptr) {
        const QString sender = QString::fromLatin1(address);
        if (hardware) {
            services.AnswerArp(Ip(sender), *hardware);
        }
        udp_->Responders.push_back([this, sender, reply, codePage](const Request& request) {
            const bool toUs = request.kind == Request::Broadcast || request.address == sender ||
                              request.address.endsWith(QLatin1String(".255"));
            const char* answer = request.bytes == "version"    ? reply
                                 : request.bytes == "codepage" ? codePage
                                                               : nullptr;
            if (toUs && answer != nullptr) {
                udp_->Waiting.push_back({QByteArray(answer), sender});
            }
        });
    }

    TZQSelectDlg& Make(bool zoneMode = false, QWidget* owner = nullptr) {
        dialog_ = std::make_unique<TZQSelectDlg>(zoneMode, services, std::move(pending_),
                                                 clock.Function(), owner);
        return *dialog_;
    }

    TZQSelectDlg& Dialog() { return *dialog_; }

    QStringList Lines() const {
        QStringList lines;
        for (int i = 0; i < dialog_->ui->CBList->count(); ++i) {
            lines.append(dialog_->ui->CBList->itemText(i));
        }
        return lines;
    }

    // What one modal run came to.
    using Run = SelectDialogRun;

    // Runs the dialog modally with the address; `user` acts inside the run, and whatever it
    // leaves open is then cancelled. Message boxes are answered with OK.
    Run RunModal(const QString& address, const std::function<void(TZQSelectDlg&)>& user) {
        return RunSelectDialog(*dialog_, address, user);
    }

private:
    std::unique_ptr<FakeUdpClient> pending_;
    FakeUdpClient* udp_;
    std::unique_ptr<TZQSelectDlg> dialog_;
};

// A hardware address of the older instruments' family (0A-52-E7), model 3, with that serial.
inline HardwareAddress FamilyHardware(std::uint8_t high, std::uint8_t low) {
    return {0x0A, 0x52, 0xE7, 0x03, high, low};
}

inline void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Chooses the line at `index` as the user does: opens the list and clicks the line.
inline void ChooseLine(TZQSelectDlg& dialog, int index) {
    QComboBox* list = dialog.ui->CBList;
    list->showPopup();
    QAbstractItemView* view = list->view();
    const QRect line = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, line.center());
}

} // namespace pondrel::testing
