/*
 * A scripted UdpClient for dialog tests. Each operation first calls the Before hook, so a test can
 * throw from it and stop the operation before any state changes. Sends and broadcasts open the
 * socket if needed and record the request with its clock time, its cursor state and its bound
 * address; the Responders then run and may queue replies in Waiting. Receives take queued
 * datagrams by comparing each one's delay with the time-out, and advance the fake clock to match.
 */
#include "tests/support/qt/fake_network.h"

#include "platform/net/sjis_encoding.h"

#include <algorithm>

#include <QApplication>

namespace pondrel::testing {

std::vector<Request> FakeUdpClient::RequestsOf(const char* text) const {
    std::vector<Request> found;
    std::copy_if(Requests.begin(), Requests.end(), std::back_inserter(found),
                 [text](const Request& r) { return r.bytes == QByteArray(text); });
    return found;
}

void FakeUdpClient::Run(const std::string& operation) {
    if (Before) {
        Before(operation);
    }
}

void FakeUdpClient::SetActive(bool active) {
    // Setting the state it already has runs no hook and logs nothing.
    if (active == active_) {
        return;
    }
    // The hook runs before anything changes, so a throw leaves active_ and Binding as they were.
    Run(active ? "open" : "close");
    active_ = active;
    Binding.push_back(active ? "open" : "close");
}

void FakeUdpClient::SetBoundIP(const QString& address) {
    boundIP_ = address;
    Binding.push_back("bind " + address.toStdString());
}

void FakeUdpClient::OpenIfClosed() {
    if (!active_) {
        SetActive(true);
    }
}

void FakeUdpClient::Answer(Request request) {
    request.busyCursor = QApplication::overrideCursor() != nullptr;
    request.at = clock_.Elapsed();
    request.boundIP = boundIP_;
    // The request is recorded before the responders run, so whatever they queue follows a request
    // that is already logged.
    Requests.push_back(request);
    for (const auto& respond : Responders) {
        respond(request);
    }
}

void FakeUdpClient::Broadcast(const QString& text, std::uint16_t port, const QString& address,
                              const SjisEncoding& encoding) {
    Run("broadcast");
    OpenIfClosed();
    Request request;
    request.kind = Request::Broadcast;
    request.bytes = encoding.GetBytes(text);
    request.address = address;
    request.port = port;
    Answer(request);
}

void FakeUdpClient::Send(const QString& text, const SjisEncoding& encoding) {
    Run("send");
    OpenIfClosed();
    Request request;
    request.kind = Request::Send;
    request.bytes = encoding.GetBytes(text);
    request.address = host_;
    request.port = port_;
    Answer(request);
}

QString FakeUdpClient::ReceiveString(int timeoutMs, const SjisEncoding& encoding) {
    QString peer;
    std::uint16_t port = 0;
    const QString text = ReceiveString(peer, port, timeoutMs, encoding);
    // Marks the entry that the other overload pushed before anything could throw.
    Receives.back().withSender = false;
    return text;
}

QString FakeUdpClient::ReceiveString(QString& peerAddress, std::uint16_t& peerPort, int timeoutMs,
                                     const SjisEncoding& encoding) {
    // This is recorded before the hook, so a receive that fails still appears in Receives.
    Receives.push_back({timeoutMs, clock_.Elapsed(), true});
    Run("receive");
    OpenIfClosed();
    peerAddress.clear();
    peerPort = 0;
    if (Waiting.empty() && Flood) {
        if (auto next = Flood()) {
            Waiting.push_back(*next);
        }
    }
    // A negative time-out counts as zero.
    const Milliseconds timeout(std::max(timeoutMs, 0));
    // With a front delay of 30 and a time-out of 10, this returns nothing, leaves a delay of 20
    // and moves the clock by 10; a later receive with a 50 ms time-out then gets it after 20.
    if (Waiting.empty() || Waiting.front().delay > timeout) {
        if (!Waiting.empty()) {
            Waiting.front().delay -= timeout;
        }
        clock_.Advance(timeout);
        return {};
    }
    const Datagram datagram = Waiting.front();
    Waiting.pop_front();
    // The clock moves only by the arrival delay, not by the whole time-out.
    clock_.Advance(datagram.delay);
    peerAddress = datagram.sender;
    peerPort = datagram.senderPort;
    return encoding.GetString(datagram.bytes);
}

QByteArray WireBytes(const char* text) {
    return QByteArray(text);
}

QByteArray WireBytes(const char* text, std::size_t size) {
    return QByteArray(text, static_cast<qsizetype>(size));
}

} // namespace pondrel::testing
