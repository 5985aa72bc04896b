#include "discovery/zq_select_dlg.h"

#include "base/deadline.h"
#include "discovery/address_functions.h"
#include "discovery/candidate_lines.h"
#include "discovery/replies.h"
#include "platform/qt/application.h"
#include "platform/qt/form_font.h"
#include "platform/qt/message_box.h"
#include "ui_zq_select_dlg.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <QApplication>
#include <QShowEvent>

namespace pondrel {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t DiscoveryPort = 2002;

// Waits of one receive, in milliseconds.
constexpr int FlushWait = 50;
constexpr int CollectWait = 200;
constexpr int DrainWait = 100;
constexpr int FirstReplyWait = 1000;
constexpr int SecondReplyWait = 2500;

// The flush, the collection and the drain each end at the first empty receive, so a sender that
// never pauses would hold them, and the whole window with them. These bound them; a receive's
// wait is cut to what is left, so no wait runs past its bound.
constexpr auto FlushBound = 500ms;
constexpr auto CollectionBound = 3s;
constexpr qsizetype MaxLines = 256;
constexpr auto DrainBound = 500ms;

// The busy cursor for as long as it lives.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

TZQSelectDlg::TZQSelectDlg(bool zoneMode, NetworkServices& services,
                           std::unique_ptr<UdpClient> udpClient, QWidget* owner)
    : TZQSelectDlg(
          zoneMode, services, std::move(udpClient), [] { return std::chrono::steady_clock::now(); },
          owner) {}

TZQSelectDlg::TZQSelectDlg(bool zoneMode, NetworkServices& services,
                           std::unique_ptr<UdpClient> udpClient, Clock clock, QWidget* owner)
    : QDialog(owner), ui(std::make_unique<Ui::TZQSelectDlg>()), IdUDPClient(std::move(udpClient)),
      ZoneMode(zoneMode), Services(services), Now(std::move(clock)) {
    if (IdUDPClient == nullptr || !Now) {
        throw std::invalid_argument("TZQSelectDlg needs a UDP client and a clock");
    }
    ui->setupUi(this);
    setFont(FormFont(11));
    ui->IPadrs->setFont(FixedFont(11));
    ui->CBList->setFont(FixedFont(11));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(336, 159);
    Retranslate();
    ConnectHandlers();

    ui->LNoIP->hide();
    ui->LNoTarget->hide();
    ui->LBoundIP->hide();
    SjisEncoding = std::make_unique<pondrel::SjisEncoding>();
    AddrList.clear();
    // As the form has them: broadcasts on, no destination port until a query sets one.
    IdUDPClient->SetBroadcastEnabled(true);
    IdUDPClient->SetPort(0);
    GetLocalAddrList(Services, AddrList);
    ChooseBoundAddress();
    AddrList.clear();
    Scan();
}

TZQSelectDlg::~TZQSelectDlg() = default;

void TZQSelectDlg::ConnectHandlers() {
    connect(ui->OKBtn, &QPushButton::clicked, this,
            [this] { RunHandler([this] { OKBtnClick(); }); });
    connect(ui->ReScanBtn, &QPushButton::clicked, this,
            [this] { RunHandler([this] { ReScanBtnClick(); }); });
    // activated, not currentIndexChanged: only the user's choice is a change of the list; the
    // program's own settings of the position are not.
    connect(ui->CBList, &QComboBox::activated, this,
            [this] { RunHandler([this] { CBListChange(); }); });
    AttachIPadrsChange();
}

void TZQSelectDlg::AttachIPadrsChange() {
    IPadrsChangeConnection = connect(ui->IPadrs, &QLineEdit::textChanged, this,
                                     [this] { RunHandler([this] { IPadrsChange(); }); });
}

void TZQSelectDlg::DetachIPadrsChange() {
    disconnect(IPadrsChangeConnection);
}

// Labels take the size of their text, in either language.
void TZQSelectDlg::Retranslate() {
    ui->retranslateUi(this);
    for (QLabel* label :
         {ui->Label1, ui->Label2, ui->LNoIP, ui->LNoTarget, ui->LBoundIP, ui->LZone}) {
        label->adjustSize();
    }
}

// Only on a PC with three or more addresses: the first that lies in one of the two networks
// where the instruments are usually found.
void TZQSelectDlg::ChooseBoundAddress() {
    if (AddrList.size() < 3) {
        return;
    }
    for (const QString& line : std::as_const(AddrList)) {
        const QStringList items = SplitCommaText(line);
        if (items.isEmpty()) {
            continue;
        }
        const QString& address = items.front();
        if (address.startsWith(QLatin1String("172.20.")) ||
            address.startsWith(QLatin1String("192.168.0."))) {
            ui->LBoundIP->setText(QStringLiteral("BoundIP = ") + address);
            ui->LBoundIP->adjustSize();
            ui->LBoundIP->show();
            BoundAddr = address;
            return;
        }
    }
}

void TZQSelectDlg::Rebind(const QString& address) {
    IdUDPClient->SetActive(false);
    IdUDPClient->SetBoundIP(address);
    IdUDPClient->SetActive(true);
}

// Rounded up (base/deadline.h): a stretch ends at its bound, not up to a millisecond before it.
int TZQSelectDlg::MillisecondsLeft(std::chrono::steady_clock::time_point deadline) const {
    return MillisecondsUntil(deadline, Now());
}

void TZQSelectDlg::Scan() {
    // The field takes what was typed when it loses the focus, as it does when the rescan button
    // is clicked. A press that leaves the focus in the field (the button's accessible action,
    // say) must scan the typed zone all the same.
    ui->SEReqZone->interpretText();
    const int zone = ui->SEReqZone->value();
    if (!BoundAddr.isEmpty()) {
        try {
            Rebind(BoundAddr);
        } catch (const std::exception&) {
            // The address is gone (an adapter unplugged, a lease lost). The error goes to the
            // caller, but the client must not keep the address: it would fail every query
            // until the program ends. Closed and unbound, it opens unbound at its next use.
            IdUDPClient->SetBoundIP(QString());
            throw;
        }
    }
    AddrList.clear();

    // Replies to an earlier request still waiting in the socket are discarded first.
    try {
        const auto deadline = Now() + FlushBound;
        for (int left = MillisecondsLeft(deadline); left > 0; left = MillisecondsLeft(deadline)) {
            if (IdUDPClient->ReceiveString(std::min(FlushWait, left), *SjisEncoding).isEmpty()) {
                break;
            }
        }
        IdUDPClient->Broadcast(QString::fromLatin1(VersionRequest), DiscoveryPort, QString(),
                               *SjisEncoding);
    } catch (const std::exception&) {
        if (!BoundAddr.isEmpty()) {
            Rebind(QString());
        }
        return;
    }

    CollectReplies(ZoneMode && zone > 0, zone);

    if (!BoundAddr.isEmpty()) {
        Rebind(QString());
    }
    SortLines(AddrList);
    ui->CBList->clear();
    ui->CBList->addItems(AddrList);
    ClearSelection();
}

// One pass per datagram. A failing pass ends the collection and keeps the lines before it; the
// datagrams still waiting are left for the next scan's flush.
void TZQSelectDlg::CollectReplies(bool zoneFilter, int zone) {
    const auto deadline = Now() + CollectionBound;
    while (AddrList.size() < MaxLines) {
        const int left = MillisecondsLeft(deadline);
        if (left <= 0) {
            break;
        }
        try {
            QString sender;
            std::uint16_t senderPort = 0;
            const QString reply = NormaliseScanReply(IdUDPClient->ReceiveString(
                sender, senderPort, std::min(CollectWait, left), *SjisEncoding));
            if (reply.isEmpty()) {
                break;
            }
            if (!IsInstrumentReply(reply)) {
                continue;
            }
            // Every reply of the family is asked for, also one that the zone then drops.
            HardwareAddress hardwareAddress{};
            if (!GetMacAddress(Services, sender, hardwareAddress)) {
                continue;
            }
            if (zoneFilter && !IsInZone(sender, zone)) {
                continue;
            }
            // A reply that makes no line of three items (the tag alone, an empty version) is a
            // stray datagram: it must neither end the collection nor break the sort.
            const QString line = ScanLine(reply, sender, SerialSuffix(hardwareAddress));
            if (!line.isEmpty()) {
                AddrList.append(line);
            }
        } catch (const std::exception&) {
            break;
        }
    }
}

void TZQSelectDlg::ClearSelection() {
    ui->CBList->setCurrentIndex(-1);
}

QString TZQSelectDlg::GetItem(int index) const {
    return pondrel::GetItem(SelectedLine, index);
}

QString TZQSelectDlg::GetModel() const {
    return GetItem(1);
}

QString TZQSelectDlg::GetTargetIP() const {
    return GetItem(2);
}

std::uint16_t TZQSelectDlg::GetCodePage() const {
    return TargetCodePage;
}

void TZQSelectDlg::FormShow() {
    ui->LZone->setVisible(ZoneMode);
    ui->SEReqZone->setVisible(ZoneMode);
    if (!ZoneMode) {
        ui->SEReqZone->setValue(0);
    }
    ClearSelection();
}

void TZQSelectDlg::ReScanBtnClick() {
    Scan();
}

int TZQSelectDlg::Execute(const QString& address) {
    ui->IPadrs->setText(address);
    return exec() == QDialog::Accepted ? 1 : 2;
}

void TZQSelectDlg::CBListChange() {
    SelectedLine = ui->CBList->itemText(ui->CBList->currentIndex());
    // Filling the field is no change of the user's: the choice stays.
    DetachIPadrsChange();
    ui->IPadrs->setText(GetTargetIP());
    AttachIPadrsChange();
    ui->OKBtn->setFocus();
}

void TZQSelectDlg::IPadrsChange() {
    ui->CBList->setCurrentIndex(-1);
    SelectedLine.clear();
}

// Waiting datagrams are drained, then the request is sent and the reply awaited; when none came,
// once more with a longer wait. Any datagram is the reply, whoever sent it.
QString TZQSelectDlg::Exchange(const QString& request, const QString& address, QString& sender) {
    IdUDPClient->SetHost(address);
    IdUDPClient->SetPort(DiscoveryPort);
    Drain();
    IdUDPClient->Send(request, *SjisEncoding);
    std::uint16_t senderPort = 0;
    QString reply = IdUDPClient->ReceiveString(sender, senderPort, FirstReplyWait, *SjisEncoding);
    if (reply.isEmpty()) {
        Drain();
        IdUDPClient->Send(request, *SjisEncoding);
        reply = IdUDPClient->ReceiveString(sender, senderPort, SecondReplyWait, *SjisEncoding);
    }
    return reply;
}

void TZQSelectDlg::Drain() {
    const auto deadline = Now() + DrainBound;
    for (int left = MillisecondsLeft(deadline); left > 0; left = MillisecondsLeft(deadline)) {
        if (IdUDPClient->ReceiveString(std::min(DrainWait, left), *SjisEncoding).isEmpty()) {
            break;
        }
    }
}

QString TZQSelectDlg::QueryVersion(const QString& address) {
    try {
        QString sender;
        const QString reply = Exchange(QString::fromLatin1(VersionRequest), address, sender);
        const bool silent = reply.isEmpty();
        // The serial comes from the typed address, whoever answered.
        QString suffix = QStringLiteral("_xxxx");
        HardwareAddress hardwareAddress{};
        if (GetMacAddress(Services, address, hardwareAddress)) {
            suffix = SerialSuffix(hardwareAddress);
            // Something answers ARP there, but it is silent and none of the older instruments.
            if (silent && !HasPrefix(hardwareAddress, OlderFamilyPrefix)) {
                return {};
            }
        }
        return QueryLine(reply, sender, address, suffix);
    } catch (const std::exception&) {
        return {};
    }
}

std::uint16_t TZQSelectDlg::QueryCodePage(const QString& address) {
    try {
        QString sender;
        return ReadCodePage(Exchange(QString::fromLatin1(CodePageRequest), address, sender));
    } catch (const std::exception&) {
        return 0;
    }
}

// Every check runs, and the code page is asked whenever the model calls for it, before an error
// keeps the dialog open.
void TZQSelectDlg::OKBtnClick() {
    const QString address = ui->IPadrs->text();
    QString error;
    if (address.isEmpty()) {
        error = ui->LNoIP->text();
    }
    if (ui->CBList->currentIndex() < 0) {
        QString line;
        {
            const BusyCursor busy;
            line = QueryVersion(address);
        }
        if (line.isEmpty()) {
            if (error.isEmpty()) {
                error = ui->LNoTarget->text();
            }
        } else {
            SelectedLine = line;
        }
    }
    TargetCodePage = 0;
    if (GetModel().startsWith(QLatin1String("ZQ85"))) {
        TargetCodePage = QueryCodePage(address);
    }
    if (!error.isEmpty()) {
        ErrorBox(this, ErrorCaption(), error);
        return;
    }
    accept();
}

void TZQSelectDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        RunHandler([this] { FormShow(); });
    }
}

void TZQSelectDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QDialog::changeEvent(event);
}

} // namespace pondrel
