#include "platform/client_socket.h"

#include "platform/application.h"

#include <algorithm>

#include <QNetworkProxy>

namespace pondrel {

SocketError::SocketError(const std::string& message, int code)
    : std::runtime_error(message), code_(code) {}

namespace {

// Qt numbers its socket errors from 0; the handlers take 0 to mean "no exception".
int CodeOf(QAbstractSocket::SocketError error) {
    return static_cast<int>(error) + 1;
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
    QObject::connect(&socket_, &QTcpSocket::connected, &context_, [post] {
        post(Notification::Connected, QAbstractSocket::UnknownSocketError, QString());
    });
    QObject::connect(&socket_, &QTcpSocket::readyRead, &context_, [this, post] {
        if (inCall_ == 0) {
            post(Notification::ReadyRead, QAbstractSocket::UnknownSocketError, QString());
        }
    });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &context_, [this, post] {
        if (inCall_ == 0) {
            post(Notification::Disconnected, QAbstractSocket::UnknownSocketError, QString());
        }
    });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &context_,
                     [this, post](QAbstractSocket::SocketError error) {
                         if (inCall_ > 0) {
                             if (!callFailed_) {
                                 callFailed_ = true;
                                 callError_ = error;
                                 callErrorText_ = socket_.errorString();
                             }
                             return;
                         }
                         post(Notification::Failed, error, socket_.errorString());
                     });
}

ClientSocket::~ClientSocket() {
    QObject::disconnect(&socket_, nullptr, &context_, nullptr);
    socket_.abort();
}

void ClientSocket::Open() {
    if (active_) {
        return;
    }
    ++generation_;
    linkFailed_ = false;
    socket_.abort();
    socket_.connectToHost(host_, port_);
}

void ClientSocket::Close() {
    ++generation_;
    const bool wasActive = active_;
    active_ = false;
    linkFailed_ = false;
    socket_.abort();
    if (wasActive && OnDisconnect) {
        OnDisconnect();
    }
}

int ClientSocket::SendBuf(const void* data, int count) {
    if (!active_) {
        return 0;
    }
    if (socket_.state() != QAbstractSocket::ConnectedState) {
        if (linkFailed_) {
            // The link failed earlier and the client stayed active: sending on it fails now.
            return FailInCall(ErrorEvent::eeSend, socket_.error(), socket_.errorString());
        }
        return 0; // closed by the peer; the disconnect notification is on its way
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

int ClientSocket::ReceiveLength() {
    return active_ ? static_cast<int>(socket_.bytesAvailable()) : 0;
}

int ClientSocket::ReceiveBuf(std::uint8_t* buffer, int count) {
    // Only what the socket holds is read: a read past it would wait on the network.
    const qint64 held = active_ ? socket_.bytesAvailable() : 0;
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
            if (active_ && OnRead) {
                OnRead();
            }
            break;
        case Notification::Disconnected:
            // After a failure on the link the client stays active until it is closed.
            if (active_ && !linkFailed_) {
                active_ = false;
                if (OnDisconnect) {
                    OnDisconnect();
                }
            }
            break;
        case Notification::Failed: {
            if (active_ && error == QAbstractSocket::RemoteHostClosedError) {
                break; // an orderly close by the peer: the disconnect notification follows
            }
            ErrorEvent event = ErrorEvent::eeGeneral;
            if (!active_) {
                event = error == QAbstractSocket::HostNotFoundError ? ErrorEvent::eeLookup
                                                                    : ErrorEvent::eeConnect;
            } else {
                linkFailed_ = true;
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
