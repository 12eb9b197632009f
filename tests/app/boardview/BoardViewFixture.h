#pragma once

// A session with a board on loopback (the real control channel and the fake board) for the board view's
// tests: what the board was sent, by type, and the board's host information chosen by the test.

#include "FakeBoard.h"
#include "TestUtil.h"

#include "app/channel/IncomingServices.h"
#include "app/channel/SocketManager.h"
#include "app/core/BoardValues.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace lc::test {

class BoardSession : public testing::Test {
public:
    // Host information the board announces; set before connect().
    QJsonObject hostInfo{{"screenWidth", 1920}, {"screenHeight", 1080}, {"synchronizationMode", "tcp"}};

    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        resetBoardValues();
    }

    void connect()
    {
        board.script().hostInfoExtras = hostInfo;
        ASSERT_TRUE(board.listen());
        SocketManager& socket = SocketManager::shared();
        socket.setApplicationServices(IncomingServices::applicationDefaults());
        socket.advance(ConnectionEvent::attemptWanted);
        socket.connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("Board Sim"));
        ASSERT_TRUE(waitUntil([&] { return socket.isSocketConnected() && socket.hasReceivedHostInfo(); }, 10000));
        HomeManger::shared().hostIP = QStringLiteral("127.0.0.1");
    }

    void TearDown() override
    {
        SocketManager::shared().disconnect();
        board.waitForNoClient();
        SocketManager::shared().mediaPorts = SocketManager::MediaPorts();
        resetBoardValues();
    }

    // Messages of `type` the board got, waiting up to `timeoutMs` for at least `count` of them.
    std::vector<QJsonObject> received(const QString& type, size_t count = 0, int timeoutMs = 5000)
    {
        waitUntil([&] { return board.messages(type).size() >= count; }, timeoutMs);
        return board.messages(type);
    }

    // The moderator grants or withdraws this computer's touch and annotation rights.
    void grantRights(bool annotation, bool touch)
    {
        board.sendJson({{"type", "hostController"}, {"cmd", "clientRefresh"}, {"action", "refreshClient"},
                        {"annotatint", annotation}, {"touch", touch}, {"visible", true}});
        const HomeManger& home = HomeManger::shared();
        ASSERT_TRUE(waitUntil([&] { return home.isAnnotationEnable == annotation && home.isTouchEnable == touch; }));
    }

    FakeBoard board;
};

} // namespace lc::test
