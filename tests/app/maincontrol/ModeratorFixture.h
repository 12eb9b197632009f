#pragma once

// The moderator's windows in a main window of their own, with a session connected to a fake board on
// loopback: what they send is what the board records.

#include "ChannelWaits.h"
#include "FakeBoard.h"
#include "LayoutCheck.h"
#include "TestUtil.h"

#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/SessionIdentifier.h"
#include "app/maincontrol/MCDeviceCell.h"
#include "app/maincontrol/MainControlView.h"
#include "app/maincontrol/MainControlViewController.h"
#include "app/maincontrol/ModeratorSession.h"
#include "app/sessionkit/SessionPage.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace lc::test {

inline Device device(const char* name, const char* ip, const char* uid, MainControlStatus status, bool visible = true,
                     std::optional<qint64> display = std::nullopt)
{
    Device d;
    d.name = QString::fromUtf8(name);
    d.ip = QString::fromLatin1(ip);
    if (uid)
        d.uid = QString::fromLatin1(uid);
    d.status = status;
    d.visible = visible;
    d.display = display;
    return d;
}

class ModeratorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        HomeManger::shared().storage().set(QStringLiteral("isMCTutorial"), true);
        board.script().greetAtOnce = true;
        ASSERT_TRUE(board.listen());
        session = std::make_unique<SocketManager>();
        session->advance(ConnectionEvent::attemptWanted);
        session->connectTo(QStringLiteral("127.0.0.1"), board.port(), QStringLiteral("Board"));
        ASSERT_TRUE(waitUntil([&] { return session->isSocketConnected(); }));
        ASSERT_TRUE(board.waitForClient());
        ASSERT_TRUE(waitForAdmission(*session));
        saved = ModeratorSession::environment();
        savedSession = SessionPage::environment();
        ModeratorSession::environment().makeHomePage = [this] {
            ++homePages;
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("homePage"));
            return page;
        };
        SessionPage::Environment& env = SessionPage::environment();
        env.socket = session.get();
        env.makeDiscoveryPage = [this] {
            ++discoveryPages;
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("discoveryPage"));
            return page;
        };
        env.showDoNotDisturbAlert = [this] { ++doNotDisturbAlerts; };
        HomeManger::shared().isHost = true;
    }

    void TearDown() override
    {
        window.reset();
        setMainWindow(nullptr);
        ModeratorSession::environment() = saved;
        SessionPage::environment() = savedSession;
        session.reset();
        HomeManger::resetShared();
        UserDefaults::resetShared();
    }

    template <typename Page>
    Page* show(Page* page)
    {
        window = std::make_unique<QMainWindow>();
        setMainWindow(window.get());
        window->setCentralWidget(page);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        pump(50);
        return page;
    }

    // The moderator window for the board's client list `list`, its rows made.
    MainControlViewController* showWindow(const QList<Device>& list)
    {
        HomeManger::shared().deviceListArray = list;
        auto* page = show(new MainControlViewController);
        waitUntil([&] { return page->mainControlView()->rows().size() == page->numberOfRows(); });
        return page;
    }
    static MCDeviceCell* row(MainControlViewController* page, int index)
    {
        return static_cast<MCDeviceCell*>(page->mainControlView()->rows().value(index));
    }

    QWidget* content() const { return window ? window->centralWidget() : nullptr; }

    // The sheet hung from the main window, waited for; null when none came.
    QDialog* waitForSheet()
    {
        QDialog* found = nullptr;
        waitUntil([&] { return (found = ViewController::attachedSheet(window.get())) != nullptr; }, 3000);
        return found;
    }
    void waitSheetGone() { waitUntil([&] { return ViewController::attachedSheet(window.get()) == nullptr; }, 3000); }

    // The messages of `type` the board received; waits for `count` of them.
    std::vector<QJsonObject> sent(const char* type, std::size_t count = 1)
    {
        waitUntil([&] { return board.messages(QString::fromLatin1(type)).size() >= count; }, 3000);
        return board.messages(QString::fromLatin1(type));
    }
    // Lines after the handshake's: everything but "hi".
    QStringList lines() const
    {
        QStringList result;
        for (const QString& line : board.lines())
            if (line != QLatin1String("hi"))
                result.append(line);
        return result;
    }
    static QJsonObject json(const QString& line) { return QJsonDocument::fromJson(line.toUtf8()).object(); }

    FakeBoard board;
    std::unique_ptr<SocketManager> session;
    std::unique_ptr<QMainWindow> window;
    ModeratorSession::Environment saved;
    SessionPage::Environment savedSession;
    int homePages = 0;
    int discoveryPages = 0;
    int doNotDisturbAlerts = 0;
};

} // namespace lc::test
