#include "platform/client_socket.h"
#include "tests/gui/platform/modal_driver.h"
#include "tests/support/case_name.h"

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

struct NotifiedFailure {
    const char* name;
    bool emptyHost; // a lookup that fails at once, without asking any name server
    ErrorEvent event;
};

// Test names and failures show the row's name.
void PrintTo(const NotifiedFailure& row, std::ostream* os) {
    *os << row.name;
}

const NotifiedFailure kNotifiedFailures[] = {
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

INSTANTIATE_TEST_SUITE_P(Rows, ClientSocketFailure, ::testing::ValuesIn(kNotifiedFailures),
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
