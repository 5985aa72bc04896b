#pragma once

// The non-blocking TCP client of the main window, with the behaviour that its handlers rely on:
//
// - Open returns at once; the host (a name or a dotted address) is looked up and connected in the
//   background, and the outcome comes later as OnConnect or OnError. Active stays false while an
//   attempt is under way.
// - Active becomes true with the connect notification and false with the disconnect
//   notification, each before its handler runs.
// - Notifications arrive from the event loop, one at a time, like window messages: a handler may
//   run modal boxes without the socket being in the middle of a change.
// - Closing an active client runs OnDisconnect before Close returns. An orderly close by the
//   peer (its FIN) runs OnDisconnect without an error; a reset by the peer is a failure of the
//   link (below), reported by OnError with eeDisconnect.
// - OnError gets the kind of failure and an error code by reference; a code that the handler
//   leaves non-zero makes the client raise SocketError after the handler.
// - A failure inside SendBuf or ReceiveBuf is followed, after OnError, by the client closing
//   itself (so OnDisconnect runs), and then by the exception when the code was left non-zero.
// - A failure reported by notification (the attempt, the name lookup, a link that fails or is
//   reset) leaves the client as it was: on an established link Active stays true until Close.
// - One failure, one report: from the moment the client reports a failure (by notification or
//   inside a call) until it is closed or opened again, nothing more is read from the link (bytes
//   that came before the failure were offered to OnRead before OnError), nothing is sent on it,
//   and no further OnError comes for it. So the handler may run a modal box while the window's
//   timers go on sending: their messages are dropped, and the one report stays the only one.
// - SendBuf does nothing while the client is not active.
// - Sending is bounded: at most SendBacklogLimit bytes wait in the client for a peer that does
//   not take them; a message that would go beyond is dropped whole, without a report, and the
//   link goes on. What the system's socket took in part is finished from what waits, so the
//   peer never sees part of a message.
// - Reading is bounded: the client holds at most ReadBufferSize received bytes that have not been
//   read; the rest waits in the system's socket, and TCP holds the sender back. OnRead comes
//   when new bytes arrive, not again for bytes that a handler left unread: a reader that stops
//   early must come back to ReceiveLength by itself.

#include "base/file_descriptor.h"
#include "link/packet_queue.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include <QObject>
#include <QString>
#include <QTcpSocket>

namespace pondrel {

enum class ErrorEvent { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };

// Raised when OnError leaves a non-zero code. Code() is that code.
class SocketError : public std::runtime_error {
public:
    SocketError(const std::string& message, int code);
    int Code() const { return code_; }

private:
    int code_;
};

class ClientSocket final : public ReceiveSource {
public:
    ClientSocket();
    // Drops the link without running any handler: the form that owns the client is going away.
    ~ClientSocket() override;

    // The most received bytes that the client holds for ReceiveBuf.
    static constexpr int ReadBufferSize = 64 * 1024;
    // The most bytes that wait in the client to be sent. Bytes wait here only when the system's
    // socket takes no more: its send buffer and the peer's receive window are full, some hundreds
    // of KB, thousands of the program's 20-byte messages (a keep-alive every 2 s, a touch for each
    // click). A peer that far behind has stopped reading, and what it read later would be stale
    // touches. So only a few messages may wait, for the moment in which the system's buffer
    // drains again: the rest of a message that the system took in part, a keep-alive and the two
    // touches of a double click. Four messages' worth; a message beyond is dropped, as the
    // program drops one that the send buffer cannot take at once.
    static constexpr int SendBacklogLimit = 4 * 20;

    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    bool Active() const { return active_; }
    QString Host() const { return host_; }
    void SetHost(const QString& host) { host_ = host; }
    std::uint16_t Port() const { return port_; }
    void SetPort(std::uint16_t port) { port_ = port; }

    // Starts a connection attempt to Host and Port; an attempt under way is abandoned first.
    // Does nothing while the client is active.
    void Open();
    // Ends the link or the attempt under way. An active client runs OnDisconnect inside.
    void Close();

    // Queues count bytes for sending and pushes out what the network takes now. Returns count;
    // 0 when nothing was taken (the client is not active, its link has reported a failure, or
    // the bytes would take what waits beyond SendBacklogLimit); -1 after a failure in this call.
    int SendBuf(const void* data, int count);
    // The bytes that wait in the client to be sent.
    int SendBacklog() const { return static_cast<int>(socket_.bytesToWrite()); }

    // ReceiveSource: the bytes readable now, and a read of up to count of them (-1 when nothing
    // could be read).
    int ReceiveLength() override;
    int ReceiveBuf(std::uint8_t* buffer, int count) override;

    std::function<void()> OnConnect;
    std::function<void()> OnDisconnect;
    std::function<void()> OnRead;
    std::function<void(ErrorEvent event, int& errorCode)> OnError;

private:
    enum class Notification { Connected, Disconnected, ReadyRead, Failed, Reset };

    // Runs from the event loop: each notification of the socket of one attempt (generation).
    void Deliver(unsigned generation, Notification notification, QAbstractSocket::SocketError error,
                 const QString& text);
    // A failure inside one of our calls: OnError, the client closes itself, then the exception.
    int FailInCall(ErrorEvent event, QAbstractSocket::SocketError error, const QString& text);
    // A second descriptor of the established link's socket, held from the connection until the
    // link ends, so that LinkWasReset can still ask the system about the socket after Qt has
    // closed its own descriptor.
    void WatchLink();
    void UnwatchLink();
    // Whether the link that Qt reports closed by the remote host was reset rather than closed.
    bool LinkWasReset() const;

    QObject context_; // receiver of the queued notifications; declared first, destroyed last
    QTcpSocket socket_;
    QString host_;
    std::uint16_t port_ = 0;
    bool active_ = false;
    bool failed_ = false;      // a failure has been reported since the last Open or Close
    FileDescriptor linkWatch_; // see WatchLink
    unsigned generation_ = 0;  // counts attempts; notifications of earlier ones are dropped
    int inCall_ = 0;           // inside SendBuf or ReceiveBuf: failures are handled there
    bool callFailed_ = false;
    QAbstractSocket::SocketError callError_ = QAbstractSocket::UnknownSocketError;
    QString callErrorText_;
};

} // namespace pondrel
