#pragma once

// A session connected to a fake board on loopback, with a manual clock, the lines that reached the
// dispatcher and the notifications that were posted.

#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"

#include "platform/foundation/NotificationCenter.h"

#include "FakeBoard.h"
#include "QtPrinters.h"
#include "TestUtil.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

namespace lc::test {

class ChannelFixture : public ::testing::Test {
protected:
    static constexpr const char* kBoardName = "Board Sim";

    void SetUp() override
    {
        HomeManger::resetShared();
        ASSERT_TRUE(board.listen());
        session = std::make_unique<SocketManager>();
        session->setLineHandler([this](const QString& line) { dispatched.append(line); });
        notificationToken = NotificationCenter::defaultCenter().addObserver(
            this, {}, [this](const Notification& notification) {
                std::lock_guard lock(notificationMutex);
                notifications.append(notification.name);
            });
    }

    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(notificationToken);
        session.reset();
    }

    // Connects the way the discovery window does and waits until the board has the connection.
    void connectSession()
    {
        session->advance(ConnectionEvent::attemptWanted);
        session->connectTo(QStringLiteral("127.0.0.1"), board.port(), QString::fromLatin1(kBoardName));
        ASSERT_TRUE(waitUntil([&] { return session->isSocketConnected(); }));
        ASSERT_TRUE(board.waitForClient());
        connectedAt = clock.clock.now();
        hiBefore = board.count(QStringLiteral("hi"));
    }

    // Moves the clock by whole seconds and lets the sockets catch up after each second.
    void advanceSeconds(double seconds)
    {
        const auto total = Duration(qRound64(seconds * 1000));
        for (Duration done{0}; done < total;) {
            const Duration step = std::min(Duration(1000), total - done);
            clock.clock.advance(step);
            done += step;
            settle();
        }
    }

    // Lets a "hi" that fell due reach the board, and its "ack" come back, before time moves on, so that
    // a busy machine cannot make an answering board look silent.
    void settle()
    {
        pump(5);
        if (!session->client() || !board.hasClient())
            return;
        const int due = static_cast<int>((clock.clock.now() - connectedAt) / Duration(4000));
        if (due == 0)
            return;
        const QString hi = QStringLiteral("hi");
        // Both waits end early when the connection goes.
        const auto gone = [&] { return !session->client() || !board.hasClient(); };
        if (!waitUntil([&] { return board.count(hi) >= hiBefore + due || gone(); }, 20000))
            return;
        if (board.script().answerHi && board.script().ackDelay.count() == 0)
            waitUntil([&] { return session->isSocketConnected() || gone(); }, 20000);
    }

    QStringList notificationNames()
    {
        std::lock_guard lock(notificationMutex);
        return notifications;
    }

    bool waitForNotification(const QString& name, int timeoutMs = 5000)
    {
        return waitUntil([&] { return notificationNames().contains(name); }, timeoutMs);
    }

    ManualClockScope clock;
    FakeBoard board;
    std::unique_ptr<SocketManager> session;
    QStringList dispatched;
    Duration connectedAt{0};
    int hiBefore = 0;
    NotificationCenter::Token notificationToken = 0;
    std::mutex notificationMutex;
    QStringList notifications;
};

} // namespace lc::test
