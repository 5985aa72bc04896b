#pragma once

// The selection dialog, where the user chooses the instrument to connect to. It finds the
// instruments on the local network by broadcasting "version" to UDP port 2002 and lists one
// candidate line for each that answers (version, model tag with serial, address); the user picks
// a line or types an address, which OK queries by itself. The one instance lives from start-up,
// when its constructor runs the first scan, to the program's end; the main window runs it
// modally (Execute) for every connection and then reads GetTargetIP and GetCodePage.
//
// Every UDP exchange and ARP request blocks the calling thread: no event loop runs while the
// dialog waits. So that no sender can hold the window, a scan's flush ends after 0.5 s and its
// collection after 3 s, the ARP requests of the replies included (one under way then is still
// answered), or at 256 lines; each drain of a query ends after 0.5 s. No receive waits past the
// end of its stretch.
//
// Handlers keep the names by which the rest of the program knows them; each is entered through
// RunHandler, so an exception that leaves one (a failed rebinding of the socket, say) is shown
// and the dialog stays open.

#include "platform/net/network_services.h"
#include "platform/net/sjis_encoding.h"
#include "platform/net/udp_client.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <QDialog>
#include <QString>
#include <QStringList>

namespace Ui {
class TZQSelectDlg;
}

namespace pondrel {

class TZQSelectDlg : public QDialog {
    Q_OBJECT

public:
    // The time that bounds the flush, the collection and the drains; tests hand in a fake.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // zoneMode: the "zone" switch. The services answer the address table and the ARP requests;
    // the client is the discovery socket, which the dialog owns from now on. Builds the form,
    // chooses the bound address and runs the first scan; an error of that scan outside its
    // guarded stretches leaves the constructor.
    TZQSelectDlg(bool zoneMode, NetworkServices& services, std::unique_ptr<UdpClient> udpClient,
                 QWidget* owner = nullptr);
    TZQSelectDlg(bool zoneMode, NetworkServices& services, std::unique_ptr<UdpClient> udpClient,
                 Clock clock, QWidget* owner = nullptr);
    ~TZQSelectDlg() override;

    // The controls of the form file: OKBtn, CancelBtn, IPadrs, Label1, CBList, Label2,
    // ReScanBtn, LNoIP, LNoTarget, LBoundIP, LZone, SEReqZone.
    std::unique_ptr<Ui::TZQSelectDlg> ui;
    // The discovery socket; the queries use it too. Broadcasts enabled.
    std::unique_ptr<UdpClient> IdUDPClient;

    // Code page 932, for every request and every reply.
    std::unique_ptr<pondrel::SjisEncoding> SjisEncoding;
    // In the constructor the local-address lines, during a scan the lines collected.
    QStringList AddrList;
    // The chosen or queried candidate line; "" at first.
    QString SelectedLine;
    // The code page that the chosen instrument answered, 0 when it was not asked.
    std::uint16_t TargetCodePage = 0;
    // The local address that scans bind the socket to; "" for none. Chosen by the constructor.
    QString BoundAddr;

    // Presets the address field (which clears the choice when it changes the text), runs the
    // dialog modally and returns 1 when a target was confirmed, 2 when the dialog was cancelled
    // (cancel button, Esc or the close box).
    int Execute(const QString& address);

    // The discovery scan: flush, broadcast, collect, sort, list. Errors of the flush and
    // broadcast, or of one reply, end it quietly; those of binding, reopening and sorting leave
    // it, and the list then keeps its lines.
    void Scan();
    // Nothing chosen in the list; the lines stay.
    void ClearSelection();

    // The query of a typed address by "version": its candidate line, or "" when no instrument
    // is there (also on every error).
    QString QueryVersion(const QString& address);
    // The code page that the instrument at the address answers to "codepage"; 0 for none.
    std::uint16_t QueryCodePage(const QString& address);

    // Items of SelectedLine: "" unless it cuts into exactly three items.
    QString GetItem(int index) const;
    QString GetModel() const;
    QString GetTargetIP() const;
    std::uint16_t GetCodePage() const;

    // Handlers.
    void FormShow();
    void ReScanBtnClick();
    void CBListChange();
    void IPadrsChange();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ConnectHandlers();
    void AttachIPadrsChange();
    void DetachIPadrsChange();
    void Retranslate();
    void ChooseBoundAddress();
    void Rebind(const QString& address);
    void CollectReplies(bool zoneFilter, int zone);
    void Drain();
    QString Exchange(const QString& request, const QString& address, QString& sender);
    int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) const;

    const bool ZoneMode;
    NetworkServices& Services;
    Clock Now;
    // The connection of IPadrsChange, cut while the program itself fills the address field.
    QMetaObject::Connection IPadrsChangeConnection;
};

} // namespace pondrel
