#include "platform/qt/client_socket.h"
#include "tests/support/case_name.h"
#include "tests/support/qt/modal_driver.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace pondrel {
namespace {

using testing::ModalDriver;
using testing::WaitFor;

// A client against a server on 127.0.0.1, with every notification written down together with
// what Active said when its handler ran.
class ClientSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(server.serverPort());
        client.OnConnect = [this] { Note("connect"); };
        client.OnDisconnect = [this] { Note("disconnect"); };
        client.OnRead = [this] { Note("read"); };
        client.OnError = [this](ErrorEvent event, int& code) {
            Note("error " + std::to_string(static_cast<int>(event)));
            lastCode = code;
            code = errorCodeLeft;
        };
    }

    void Note(const std::string& what) {
        log.push_back(what + (client.Active() ? " active" : " inactive"));
    }

    // Opens the client and waits until both ends are up.
    void Connect() {
        client.Open();
        ASSERT_TRUE(WaitFor([&] { return client.Active() && server.hasPendingConnections(); }));
        peer.reset(server.nextPendingConnection());
    }

    bool Logged(const std::string& entry) const {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    QTcpServer server;
    ClientSocket client;
    std::unique_ptr<QTcpSocket> peer;
    std::vector<std::string> log;
    int errorCodeLeft = 0;
    int lastCode = 0;
};

std::string ErrorEntry(ErrorEvent event, const char* state) {
    return "error " + std::to_string(static_cast<int>(event)) + " " + state;
}

TEST_F(ClientSocketTest, ConnectsInTheBackgroundAndIsActiveFromTheConnectNotification) {
    client.Open();
    EXPECT_FALSE(client.Active()); // the attempt is under way
    EXPECT_EQ(client.SendBuf("x", 1), 0);

    ASSERT_TRUE(WaitFor([&] { return client.Active(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"connect active"}));
}

TEST_F(ClientSocketTest, CarriesBytesBothWays) {
    Connect();
    peer->write("LCDS\0\0\0\0", 8);
    ASSERT_TRUE(WaitFor([&] { return Logged("read active"); }));
    ASSERT_EQ(client.ReceiveLength(), 8);
    std::uint8_t got[16] = {};
    EXPECT_EQ(client.ReceiveBuf(got, 16), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 4), "LCDS");
    EXPECT_EQ(client.ReceiveBuf(got, 16), -1); // nothing left

    EXPECT_EQ(client.SendBuf("touch", 5), 5);
    ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() == 5; }));
    EXPECT_EQ(peer->readAll(), QByteArray("touch"));
}

TEST_F(ClientSocketTest, CloseRunsTheDisconnectHandlerBeforeItReturns) {
    Connect();
    client.Close();
    EXPECT_EQ(log, (std::vector<std::string>{"connect active", "disconnect inactive"}));

    // Nothing of the closed link arrives later.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(client.SendBuf("x", 1), 0);
}

TEST_F(ClientSocketTest, CloseDuringTheAttemptEndsItWithoutNotifications) {
    client.Open();
    client.Close();
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(client.Active());
}

TEST_F(ClientSocketTest, CloseByThePeerIsADisconnectWithoutAnError) {
    Connect();
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return !client.Active(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"connect active", "disconnect inactive"}));
}

// The bytes that came before the peer's FIN are offered first.
TEST_F(ClientSocketTest, BytesBeforeTheCloseByThePeerAreReadFirst) {
    Connect();
    client.OnRead = [this] { Note("read " + std::to_string(client.ReceiveLength())); };
    peer->write("LCDS\0", 5);
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return !client.Active(); }));
    EXPECT_EQ(log,
              (std::vector<std::string>{"connect active", "read 5 active", "disconnect inactive"}));
}

// The peer closes in order, and answers with a reset the bytes that we send before we have seen
// its close: that is still its orderly close, not a failure.
TEST_F(ClientSocketTest, ResetAnsweringASendAfterThePeersCloseIsStillItsClose) {
    Connect();
    peer->disconnectFromHost();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the FIN is in, unseen
    EXPECT_EQ(client.SendBuf("touch", 5), 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // and the reset that answers it
    ASSERT_TRUE(WaitFor([&] { return !client.Active(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"connect active", "disconnect inactive"}));
}

struct NotifiedFailure {
    const char* name;
    bool emptyHost; // a lookup that fails at once, without asking any name server
    ErrorEvent event;
};

// Test names and failures show the row's name.
void PrintTo(const NotifiedFailure& row, std::ostream* os) {
    *os << row.name;
}

const NotifiedFailure NotifiedFailures[] = {
    {"RefusedConnection", false, ErrorEvent::eeConnect},
    {"FailedLookup", true, ErrorEvent::eeLookup},
};

class ClientSocketFailure : public ClientSocketTest,
                            public ::testing::WithParamInterface<NotifiedFailure> {};

// A failure that comes by notification leaves the client as it was: not active, no disconnect.
TEST_P(ClientSocketFailure, NotifiedFailureLeavesTheClientAsItWas) {
    if (GetParam().emptyHost) {
        client.SetHost(QString());
    } else {
        server.close(); // nobody listens on that port now
    }
    client.Open();
    ASSERT_TRUE(WaitFor([&] { return !log.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (std::vector<std::string>{ErrorEntry(GetParam().event, "inactive")}));
    EXPECT_NE(lastCode, 0);
    EXPECT_FALSE(client.Active());
}

// An error code left non-zero by the handler is raised after it; from a notification the
// exception reaches the application's display.
TEST_P(ClientSocketFailure, CodeLeftByTheHandlerRaisesAfterIt) {
    ModalDriver driver;
    errorCodeLeft = 1;
    if (GetParam().emptyHost) {
        client.SetHost(QString());
    } else {
        server.close();
    }
    client.Open();
    ASSERT_TRUE(WaitFor([&] { return driver.Boxes().size() == 1; }));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(driver.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(driver.Boxes()[0].text.startsWith(QStringLiteral("Socket error")));
}

INSTANTIATE_TEST_SUITE_P(Rows, ClientSocketFailure, ::testing::ValuesIn(NotifiedFailures),
                         pondrel::testing::CaseName{});

// Makes the peer's close a reset (RST) instead of an orderly close (FIN).
void Reset(QTcpSocket& peer) {
    const linger abortive{1, 0};
    ASSERT_EQ(setsockopt(static_cast<int>(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER,
                         &abortive, sizeof abortive),
              0);
    peer.abort();
}

struct ResetLink {
    const char* name;
    const char* sentBefore; // bytes that the peer sends just before the reset
};

// Test names and failures show the row's name.
void PrintTo(const ResetLink& row, std::ostream* os) {
    *os << row.name;
}

const ResetLink Resets[] = {
    {"OnAnIdleLink", ""},
    {"InTheMiddleOfAPacket", "LCDS\x00\x0c\x00\x00\x10\x02"},
};

class ClientSocketReset : public ClientSocketTest,
                          public ::testing::WithParamInterface<ResetLink> {};

// A reset of an established link is a failure by notification: OnError after what came before
// it, and the client stays active without offering anything more, until it is closed.
TEST_P(ClientSocketReset, ResetByThePeerIsAFailureThatLeavesTheClientActive) {
    Connect();
    client.OnRead = [this] {
        Note("read " + std::to_string(client.ReceiveLength())); // and left unread
    };
    const std::string before = GetParam().sentBefore;
    peer->write(before.data(), static_cast<qint64>(before.size()));
    peer->flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the bytes go out first
    Reset(*peer);
    ASSERT_TRUE(WaitFor([&] { return log.size() > (before.empty() ? 1u : 2u); }));
    QCoreApplication::processEvents();

    std::vector<std::string> expected = {"connect active"};
    if (!before.empty()) {
        expected.push_back("read " + std::to_string(before.size()) + " active");
    }
    expected.push_back(ErrorEntry(ErrorEvent::eeDisconnect, "active"));
    EXPECT_EQ(log, expected);
    EXPECT_NE(lastCode, 0);
    EXPECT_TRUE(client.Active());
    EXPECT_EQ(client.ReceiveLength(), 0); // the failed link's bytes are not offered any more

    client.Close();
    EXPECT_EQ(log.back(), "disconnect inactive");
    QCoreApplication::processEvents();
    EXPECT_EQ(log.size(), expected.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, ClientSocketReset, ::testing::ValuesIn(Resets),
                         pondrel::testing::CaseName{});

struct ReportedFailure {
    const char* name;
    bool insideASend; // otherwise the reset is reported by notification
};

// Test names and failures show the row's name.
void PrintTo(const ReportedFailure& row, std::ostream* os) {
    *os << row.name;
}

const ReportedFailure ReportedFailures[] = {
    {"ByNotification", false},
    {"InsideASend", true},
};

class ClientSocketOneReport : public ClientSocketTest,
                              public ::testing::WithParamInterface<ReportedFailure> {};

// The window shows a failure in a modal box from its error handler, and its timers go on sending
// meanwhile. Once a failure is reported, the link takes nothing more and reports nothing more:
// a failed link that stays active sends nothing until it is closed; one that failed inside a
// send closes itself after the handler, as before.
TEST_P(ClientSocketOneReport, FailedLinkTakesNothingAndReportsNothingMore) {
    Connect();
    std::vector<int> sentMeanwhile;
    bool inHandler = false;
    client.OnError = [this, &sentMeanwhile, &inHandler](ErrorEvent event, int& code) {
        Note("error " + std::to_string(static_cast<int>(event)));
        code = 0;
        if (inHandler) {
            return; // a second report, inside the first
        }
        inHandler = true;
        sentMeanwhile.push_back(client.SendBuf("alive", 5));
        QTest::qWait(100); // a box's event loop: the socket's own news of the reset comes now
        sentMeanwhile.push_back(client.SendBuf("alive", 5));
        EXPECT_EQ(client.ReceiveLength(), 0);
        inHandler = false;
    };
    Reset(*peer);
    if (GetParam().insideASend) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // no event loop meanwhile
        for (int i = 0; i < 3 && client.Active(); ++i) { // the first send may still be taken
            client.SendBuf("touch", 5);
        }
    } else {
        ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
        EXPECT_EQ(client.SendBuf("touch", 5), 0); // after the handler too
    }
    QTest::qWait(100);

    EXPECT_EQ(sentMeanwhile, (std::vector<int>{0, 0}));
    if (GetParam().insideASend) {
        EXPECT_EQ(log, (std::vector<std::string>{"connect active",
                                                 ErrorEntry(ErrorEvent::eeSend, "active"),
                                                 "disconnect inactive"}));
        return;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"connect active",
                                             ErrorEntry(ErrorEvent::eeDisconnect, "active")}));
    EXPECT_TRUE(client.Active());
    client.Close();
    EXPECT_EQ(log.back(), "disconnect inactive");
}

INSTANTIATE_TEST_SUITE_P(Rows, ClientSocketOneReport, ::testing::ValuesIn(ReportedFailures),
                         pondrel::testing::CaseName{});

// The peer resets the link; the client has not noticed yet when it sends, so the failure comes
// inside the send: OnError, then the client closes itself before SendBuf returns.
TEST_F(ClientSocketTest, FailureInsideASendClosesTheClient) {
    Connect();
    const linger abortive{1, 0};
    ASSERT_EQ(setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                         &abortive, sizeof abortive),
              0);
    peer->abort();                                              // a reset, not an orderly close
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // no event loop meanwhile

    int sent = 0;
    for (int i = 0; i < 3 && client.Active(); ++i) { // the first send may still be taken
        sent = client.SendBuf("touch", 5);
    }
    EXPECT_EQ(sent, -1);
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(log,
              (std::vector<std::string>{"connect active", ErrorEntry(ErrorEvent::eeSend, "active"),
                                        "disconnect inactive"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.size(), 3u); // and nothing more from the dead link
}

TEST_F(ClientSocketTest, FailureInsideASendRaisesWhenTheCodeIsLeft) {
    Connect();
    errorCodeLeft = 7;
    const linger abortive{1, 0};
    setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
               sizeof abortive);
    peer->abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    bool raised = false;
    try {
        for (int i = 0; i < 3 && client.Active(); ++i) {
            client.SendBuf("touch", 5);
        }
    } catch (const SocketError& e) {
        raised = true;
        EXPECT_EQ(e.Code(), 7);
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(Logged("disconnect inactive")); // closed before the exception
}

} // namespace
} // namespace pondrel
