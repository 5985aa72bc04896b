#include "platform/qt/client_socket.h"

#include "platform/qt/run_handler.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

#include <QNetworkProxy>

namespace pondrel {

SocketError::SocketError(const std::string& message, int code)
    : std::runtime_error(message), code_(code) {}

namespace {

// Qt numbers its socket errors from 0; the handlers take 0 to mean "no exception".
int CodeOf(QAbstractSocket::SocketError error) {
    return static_cast<int>(error) + 1;
}

QString ResetText() {
    return QString::fromStdString(std::generic_category().message(ECONNRESET));
}

void RaiseIfLeft(int code, const QString& text) {
    if (code != 0) {
        throw SocketError(QStringLiteral("Socket error: %1 (%2)").arg(text).arg(code).toStdString(),
                          code);
    }
}

} // namespace

ClientSocket::ClientSocket() {
    // The link goes straight to the instrument, never through a proxy that the desktop names.
    socket_.setProxy(QNetworkProxy::NoProxy);
    // Qt stops reading from the system's socket while its buffer is full, and goes on once the
    // buffer has been read empty.
    socket_.setReadBufferSize(ReadBufferSize);

    // Qt emits these in the middle of its own state changes; each is handed on to the event loop
    // so that the handlers run once the socket has settled.
    auto post = [this](Notification notification, QAbstractSocket::SocketError error,
                       const QString& text) {
        const unsigned generation = generation_;
        QMetaObject::invokeMethod(
            &context_,
            [this, generation, notification, error, text] {
                Deliver(generation, notification, error, text);
            },
            Qt::QueuedConnection);
    };
    QObject::connect(&socket_, &QTcpSocket::connected, &context_, [this, post] {
        WatchLink();
        post(Notification::Connected, QAbstractSocket::UnknownSocketError, QString());
    });
    QObject::connect(&socket_, &QTcpSocket::readyRead, &context_, [this, post] {
        if (inCall_ == 0) {
            post(Notification::ReadyRead, QAbstractSocket::UnknownSocketError, QString());
        }
    });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &context_, [this, post] {
        UnwatchLink();
        if (inCall_ == 0) {
            post(Notification::Disconnected, QAbstractSocket::UnknownSocketError, QString());
        }
    });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &context_,
                     [this, post](QAbstractSocket::SocketError error) {
                         QString text = socket_.errorString();
                         bool reset = false;
                         if (error == QAbstractSocket::RemoteHostClosedError) {
                             reset = LinkWasReset();
                             UnwatchLink();
                             if (reset) {
                                 text = ResetText();
                             }
                         }
                         if (inCall_ > 0) {
                             if (!callFailed_) {
                                 callFailed_ = true;
                                 callError_ = error;
                                 callErrorText_ = text;
                             }
                             return;
                         }
                         if (error == QAbstractSocket::RemoteHostClosedError && !reset) {
                             return; // an orderly close: the disconnect notification follows
                         }
                         post(reset ? Notification::Reset : Notification::Failed, error, text);
                     });
}

ClientSocket::~ClientSocket() {
    QObject::disconnect(&socket_, nullptr, &context_, nullptr);
    socket_.abort();
    UnwatchLink();
}

void ClientSocket::WatchLink() {
    UnwatchLink();
    const qintptr descriptor = socket_.socketDescriptor();
    if (descriptor >= 0) {
        // Without it (no descriptor left) a reset looks like an orderly close, as Qt reports it.
        linkWatch_.reset(fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0));
    }
}

// The socket itself ends with its last descriptor: from here on Qt's close is the real one.
void ClientSocket::UnwatchLink() {
    linkWatch_.reset();
}

// Qt reads a reset as the end of the stream: its read takes ECONNRESET (and so clears the
// socket's pending error) for a read of 0 bytes, and closes its descriptor before it reports a
// close by the remote host. The system's socket, kept by the second descriptor, still knows:
// after the peer's FIN it waits in CLOSE-WAIT for our own close, while a reset has closed it.
// A reset that came after the FIN (the peer's answer to bytes that we sent after its close)
// leaves EPIPE pending there; the peer had closed in order, and that close is what counts.
bool ClientSocket::LinkWasReset() const {
    if (!linkWatch_.valid()) {
        return false;
    }
    int pending = 0;
    socklen_t size = sizeof pending;
    if (getsockopt(linkWatch_.get(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
        return false;
    }
    if (pending == ECONNRESET) {
        return true;
    }
    if (pending == EPIPE) {
        return false;
    }
    tcp_info info{};
    size = sizeof info;
    return getsockopt(linkWatch_.get(), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
           info.tcpi_state == TCP_CLOSE;
}

void ClientSocket::Open() {
    if (active_) {
        return;
    }
    ++generation_;
    failed_ = false;
    socket_.abort();
    UnwatchLink();
    socket_.connectToHost(host_, port_);
}

void ClientSocket::Close() {
    ++generation_;
    const bool wasActive = active_;
    active_ = false;
    failed_ = false;
    socket_.abort();
    UnwatchLink();
    if (wasActive && OnDisconnect) {
        OnDisconnect();
    }
}

// A link that has reported its failure takes nothing more: the report stays the only one, and the
// handler that showed it decides when the client is closed.
int ClientSocket::SendBuf(const void* data, int count) {
    if (!active_ || failed_ || count <= 0) {
        return 0;
    }
    if (socket_.state() != QAbstractSocket::ConnectedState) {
        return 0; // closed by the peer; the disconnect notification is on its way
    }
    if (socket_.bytesToWrite() + count > SendBacklogLimit) {
        return 0; // dropped whole: the peer is not reading
    }
    ++inCall_;
    callFailed_ = false;
    socket_.write(static_cast<const char*>(data), count);
    socket_.flush();
    --inCall_;
    if (callFailed_) {
        return FailInCall(ErrorEvent::eeSend, callError_, callErrorText_);
    }
    return count;
}

// Bytes of a link that has failed are not offered: the window has already let the link go.
int ClientSocket::ReceiveLength() {
    return active_ && !failed_ ? static_cast<int>(socket_.bytesAvailable()) : 0;
}

int ClientSocket::ReceiveBuf(std::uint8_t* buffer, int count) {
    // Only what the socket holds is read: a read past it would wait on the network.
    const qint64 held = ReceiveLength();
    if (held <= 0 || count <= 0) {
        return -1;
    }
    ++inCall_;
    callFailed_ = false;
    const qint64 got = socket_.read(reinterpret_cast<char*>(buffer), std::min<qint64>(count, held));
    --inCall_;
    if (got < 0 || callFailed_) {
        return FailInCall(ErrorEvent::eeReceive, callFailed_ ? callError_ : socket_.error(),
                          callFailed_ ? callErrorText_ : socket_.errorString());
    }
    return got > 0 ? static_cast<int>(got) : -1;
}

int ClientSocket::FailInCall(ErrorEvent event, QAbstractSocket::SocketError error,
                             const QString& text) {
    failed_ = true;
    int code = CodeOf(error);
    if (OnError) {
        OnError(event, code);
    }
    Close();
    RaiseIfLeft(code, text);
    return -1;
}

void ClientSocket::Deliver(unsigned generation, Notification notification,
                           QAbstractSocket::SocketError error, const QString& text) {
    if (generation != generation_) {
        return; // from an attempt or link that has been closed since
    }
    RunHandler([&] {
        switch (notification) {
        case Notification::Connected:
            active_ = true;
            if (OnConnect) {
                OnConnect();
            }
            break;
        case Notification::ReadyRead:
            if (active_ && !failed_ && OnRead) {
                OnRead();
            }
            break;
        case Notification::Disconnected:
            // After a failure on the link the client stays active until it is closed.
            if (active_ && !failed_) {
                active_ = false;
                if (OnDisconnect) {
                    OnDisconnect();
                }
            }
            break;
        case Notification::Failed:
        case Notification::Reset: {
            if (failed_) {
                break; // reported once already
            }
            failed_ = true;
            ErrorEvent event = notification == Notification::Reset ? ErrorEvent::eeDisconnect
                                                                   : ErrorEvent::eeGeneral;
            if (!active_) {
                event = error == QAbstractSocket::HostNotFoundError ? ErrorEvent::eeLookup
                                                                    : ErrorEvent::eeConnect;
            }
            int code = CodeOf(error);
            if (OnError) {
                OnError(event, code);
            }
            RaiseIfLeft(code, text);
            break;
        }
        }
    });
}

} // namespace pondrel
