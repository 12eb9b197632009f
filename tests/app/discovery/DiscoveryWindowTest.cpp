// The discovery window against a fake board on loopback, driven with real mouse and key events: boards
// found by broadcast and by a scripted Bonjour browser, favourites and recent codes, the
// connection attempt with its password sheet, and every way an attempt can end.

#include "ChannelWaits.h"
#include "BoardResponder.h"
#include "FakeBoard.h"
#include "KeyboardCheck.h"
#include "LayoutCheck.h"
#include "PrivateNetwork.h"
#include "TestUtil.h"

#include "app/channel/NsdManager.h"
#include "app/channel/SocketManager.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/AppSheetPresenter.h"
#include "app/core/AppUtility.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/ProgressSpinner.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/Palette.h"
#include "app/core/PairCode.h"
#include "app/core/SettingsKeys.h"
#include "app/discovery/DiscoveryTableCell.h"
#include "app/discovery/DiscoveryTutorialView.h"
#include "app/discovery/DiscoveryViewController.h"
#include "app/discovery/PasswordSheet.h"
#include "app/home/HomeView.h"
#include "app/home/HomeViewController.h"
#include "app/shell/ApplicationWiring.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/PathMonitor.h"
#include "platform/network/ScriptedBonjourBrowser.h"
#include "platform/system/SleepInhibitor.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QUdpSocket>
#include <QClipboard>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QNetworkDatagram>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QToolTip>
#include <QTextEdit>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace lc {
namespace {

using namespace std::chrono_literals;

const QString kBoardIP = QStringLiteral("127.0.0.1");
const QString kPassword = QStringLiteral("4711");
const QString kWrongPassword = QStringLiteral("9090");

QJsonObject nameReply(const QString& name, const QString& uid)
{
    return {{"type", "lumacaster2"}, {"name", name}, {"uid", uid}};
}

QString displayName(const QString& name, const QString& ip)
{
    return name + QStringLiteral(" (") + pairCodeFromIP(ip) + QStringLiteral(")");
}

class DiscoveryWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::resetShared(true);
        HomeManger::resetShared();
        wireApplication();
        SocketManager::shared().advance(ConnectionEvent::autoReconnectEnded);
        ASSERT_TRUE(board.listen());
        // Bonjour is scripted: boards that other tests publish on the shared Avahi daemon stay out.
        auto browser = std::make_unique<ScriptedBonjourBrowser>();
        bonjour = browser.get();
        NsdManager::shared().setBrowser(std::move(browser));
        board.script().password = kPassword;
        auto& environment = DiscoveryViewController::environment();
        saved = environment;
        environment.controlPort = board.port();
        environment.installAudioDrivers = [] {};
        environment.beacon = BoardList::BeaconSettings{QHostAddress(QHostAddress::LocalHost), 0, responder.port()};
        savedHome = HomeViewController::environment();
        HomeViewController::environment().controlPort = board.port();
        HomeViewController::environment().beacon =
            BoardList::BeaconSettings{QHostAddress(QHostAddress::LocalHost), 0, responder.port()};
    }

    void TearDown() override
    {
        window.reset();
        SocketManager::shared().disconnect();
        SocketManager::shared().advance(ConnectionEvent::attemptSettled);
        DiscoveryViewController::environment() = saved;
        HomeViewController::environment() = savedHome;
        NsdManager::resetShared();
        HomeManger::resetShared();
        UserDefaults::resetShared();
        SocketManager::shared().advance(ConnectionEvent::autoReconnectEnded);
    }

    void storeList(const char* key, const QStringList& list)
    {
        HomeManger::shared().storage().set(QString::fromLatin1(key), QJsonValue::fromVariant(list));
    }

    DiscoveryViewController* showWindow()
    {
        window = std::make_unique<QMainWindow>();
        auto* page = new DiscoveryViewController;
        window->setCentralWidget(page);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        test::pump(20);
        return page;
    }

    DiscoveryViewController* page() const
    {
        return window ? qobject_cast<DiscoveryViewController*>(window->centralWidget()) : nullptr;
    }

    void beaconOnce()
    {
        clock.clock.advance(BoardList::kBroadcastPeriod);
        const int heard = responder.beacons;
        ASSERT_TRUE(test::waitUntil([&] { return responder.beacons > heard; }));
    }

    QStringList rows() const
    {
        QStringList names;
        QTableWidget* table = page()->discoveryView()->deviceListTableView();
        for (int row = 0; row < table->rowCount(); ++row) {
            auto* cell = qobject_cast<DiscoveryTableCell*>(table->cellWidget(row, 0));
            names << (cell ? cell->deviceName()->text() + (cell->favoriteImage()->isVisibleTo(cell) ? "*" : "")
                           : QString());
        }
        return names;
    }

    void clickRow(QTableWidget* table, int row)
    {
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        test::pump(20);
    }

    int rowNamed(const QString& name) const { return static_cast<int>(rows().indexOf(QRegularExpression("^" + QRegularExpression::escape(name) + "\\*?$"))); }

    // The sheet of that kind on screen, if any.
    template <typename Sheet>
    Sheet* visible() const
    {
        if (!window)
            return nullptr;
        for (Sheet* sheet : window->findChildren<Sheet*>())
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }
    AlertSheet* alert() const { return visible<AlertSheet>(); }
    // The sheet shows the kit's spinner, turning, while it waits for the board.
    static bool spins(const AlertSheet* sheet)
    {
        const ProgressSpinner* spinner = sheet ? sheet->busyIndicator() : nullptr;
        return spinner && spinner->isVisible() && spinner->isAnimating();
    }
    PasswordSheet* passwordSheet() const { return visible<PasswordSheet>(); }

    void type(const QString& text)
    {
        for (QChar c : text) {
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
            test::pump(10);
        }
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
        test::pump(10);
    }

    // A page without the tutorial, the board's code in the field, the connect button clicked.
    DiscoveryViewController* startWithPairingCode()
    {
        HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
        DiscoveryViewController* discovery = showWindow();
        discovery->discoveryView()->pairingCodeText()->setText(pairCodeFromIP(kBoardIP));
        QTest::mouseClick(discovery->discoveryView()->connectButton(), Qt::LeftButton);
        return discovery;
    }

    // The first "hi" goes out 4 s after connecting; the board answers it with "ack" and its password request.
    void connectAndReachTheBoard()
    {
        ASSERT_TRUE(board.waitForClient());
        ASSERT_TRUE(test::waitForOpenConnection());
        clock.clock.advance(4s);
    }

    // A network of the test's own with a board on an interface of it (10.77.0.2), watched by the
    // application's own path monitor, which turns every change into "refreshList"; then the board's code
    // is typed and the board has taken the connection. False (and the test skips) outside the sandbox.
    bool attemptOnANetworkOfItsOwn(std::unique_ptr<test::FakeBoard>& near, std::string& why)
    {
        QString error;
        if (!test::enterPrivateNetwork(&error)) {
            why = error.toStdString();
            return false;
        }
        EXPECT_TRUE(test::ip({"link", "add", "lcd0", "type", "veth", "peer", "name", "lcd1"}));
        EXPECT_TRUE(test::ip({"addr", "add", "10.77.0.2/24", "dev", "lcd0"}));
        EXPECT_TRUE(test::ip({"link", "set", "lcd0", "up"}));
        EXPECT_TRUE(test::ip({"link", "set", "lcd1", "up"}));
        refreshes = 0;
        refreshToken = NotificationCenter::defaultCenter().addObserver(
            this, QString::fromLatin1(DiscoveryViewController::kRefreshList), [this](const Notification&) { ++refreshes; });
        monitor = PathMonitor::create();
        EXPECT_TRUE(monitor->start([] {
            MainQueue::async([] { NotificationCenter::defaultCenter().post(QString::fromLatin1(DiscoveryViewController::kRefreshList)); });
        }));
        // The monitor reports the path it starts on.
        EXPECT_TRUE(test::waitUntil([&] { return refreshes > 0; }));

        near = std::make_unique<test::FakeBoard>(QHostAddress(QStringLiteral("10.77.0.2")));
        EXPECT_TRUE(near->listen());
        DiscoveryViewController::environment().controlPort = near->port();
        HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
        DiscoveryViewController* discovery = showWindow();
        discovery->discoveryView()->pairingCodeText()->setText(pairCodeFromIP(QStringLiteral("10.77.0.2")));
        QTest::mouseClick(discovery->discoveryView()->connectButton(), Qt::LeftButton);
        EXPECT_TRUE(near->waitForClient());
        EXPECT_TRUE(test::waitUntil([] { return SocketManager::shared().isSocketConnected(); }));
        return true;
    }

    // Changes the network and waits until the page has heard of it.
    void changeTheNetwork(const QList<QStringList>& steps)
    {
        const int before = refreshes;
        for (const QStringList& step : steps)
            ASSERT_TRUE(test::ip(step)) << step.join(' ').toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return refreshes > before; }));
        test::pump(50);
    }

    void stopWatchingTheNetwork()
    {
        if (monitor)
            monitor->stop();
        NotificationCenter::defaultCenter().removeObserver(refreshToken);
    }

    test::ManualClockScope clock;
    std::unique_ptr<PathMonitor> monitor;
    NotificationCenter::Token refreshToken = 0;
    int refreshes = 0;
    ScriptedBonjourBrowser* bonjour = nullptr;
    test::FakeBoard board{QHostAddress(QHostAddress::LocalHost)};
    test::BoardResponder responder{{nameReply("Room A", "u-a"), test::hostInfoReply("Room B", "127.0.0.2", "u-b"),
                                   test::hostInfoReply("Hall", "127.0.0.3", "u-c")}};
    DiscoveryViewController::Environment saved;
    HomeViewController::Environment savedHome;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(DiscoveryWindowTest, ListsBroadcastBoardsFavouritesFirstWithRecentCodes)
{
    storeList(settings::kFavoriteListArray, {QStringLiteral("u-c")});
    storeList(settings::kConnectHistoryArray, {QStringLiteral("A1234567B"), pairCodeFromIP(kBoardIP)});
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    DiscoveryViewController* discovery = showWindow();
    DiscoveryView* view = discovery->discoveryView();

    // The newest recent code is pre-filled and valid.
    EXPECT_EQ(view->pairingCodeText()->text(), QStringLiteral("A1234567B"));
    EXPECT_TRUE(view->isConnectButtonReady());

    beaconOnce();
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 3; })) << rows().join('|').toStdString();
    EXPECT_EQ(rows(), (QStringList{displayName("Hall", "127.0.0.3") + "*", displayName("Room A", kBoardIP),
                                   displayName("Room B", "127.0.0.2")}));
    EXPECT_EQ(view->deviceListTableViewH(), 3 * DiscoveryView::kBoardRowHeight);
    // The window as a user sees it, for a person to look at.
    EXPECT_TRUE(window->grab().save(QStringLiteral(LC_BINARY_DIR) + QStringLiteral("/discovery-window.png")));

    // Focus on the field opens the drop-down of recent codes; a pick fills the field and starts nothing.
    QTest::mouseClick(view->pairingCodeText(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->connectHistoryTableView()->isVisible(); }));
    EXPECT_EQ(view->connectHistoryTableViewH(), 2 * DiscoveryView::kHistoryRowHeight);
    clickRow(view->connectHistoryTableView(), 1);
    EXPECT_EQ(view->pairingCodeText()->text(), pairCodeFromIP(kBoardIP));
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(board.connectionsAccepted(), 0);

    // Typing is upper-cased and cut to nine characters; the look follows validity.
    QTest::mouseClick(view->pairingCodeText(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->pairingCodeText()->hasFocus(); }));
    view->pairingCodeText()->selectAll();
    type(QStringLiteral("a12345678b9"));
    test::pump(20);
    EXPECT_EQ(view->pairingCodeText()->text(), QStringLiteral("A12345678"));
    EXPECT_FALSE(view->isConnectButtonReady());
    // Return with an invalid code does nothing and is not passed to the field.
    key(Qt::Key_Return);
    EXPECT_EQ(alert(), nullptr);

    // A click on the page outside the field closes the drop-down.
    view->pairingCodeText()->clearFocus();
    test::pump(20);
    QTest::mouseClick(view->pairingCodeText(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->connectHistoryTableView()->isVisible(); }));
    // A click inside the field keeps it open.
    QTest::mouseClick(view->pairingCodeText(), Qt::LeftButton);
    test::pump(20);
    EXPECT_TRUE(view->connectHistoryTableView()->isVisible());
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(300, 630));
    ASSERT_TRUE(test::waitUntil([&] { return !view->connectHistoryTableView()->isVisible(); }));

    // The filter narrows the list; closing it shows every board again.
    QTest::mouseClick(view->filterButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->filterView()->isVisible() && view->filterText()->hasFocus(); }));
    type(QStringLiteral("room b"));
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 1; }));
    EXPECT_EQ(rows().first(), displayName("Room B", "127.0.0.2"));
    QTest::mouseClick(view->closeFilterButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 3 && !view->filterView()->isVisible(); }));

}

TEST_F(DiscoveryWindowTest, ATakenReplyPortIsToldInTheWindowAndTheSleepAssertionIsReleased)
{
    // Another program holds the port the board list listens on.
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    DiscoveryViewController::environment().beacon.port = other.localPort();
    // A feature left the display awake; coming back to the board list lets it sleep again.
    CountingSleepInhibitor sleep;
    SleepInhibitor::setShared(&sleep);
    auto restore = qScopeGuard([] { SleepInhibitor::setShared(nullptr); });
    HomeManger::shared().preventSleep(QStringLiteral("casting"));
    ASSERT_EQ(sleep.held(), 1);

    DiscoveryViewController* discovery = showWindow();
    QLabel* problem = discovery->discoveryView()->discoveryProblemText();
    ASSERT_TRUE(test::waitUntil([&] { return problem->isVisible(); }));
    EXPECT_TRUE(problem->text().contains(QString::number(other.localPort())));
    EXPECT_EQ(sleep.held(), 0);
    EXPECT_FALSE(HomeManger::shared().isBlockingSleep.has_value());
}

TEST_F(DiscoveryWindowTest, BonjourBoardsJoinTheBroadcastOnes)
{
    storeList(settings::kFavoriteListArray, {QStringLiteral("u-studio")});
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    showWindow();
    beaconOnce();
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 3; }));

    BonjourResolution resolution;
    resolution.addresses = {QStringLiteral("127.0.0.4")};
    resolution.port = board.port();
    resolution.hasTxt = true;
    resolution.txt = {{"uid", QByteArray("u-studio")}};
    bonjour->setResolution(QStringLiteral("Studio"), resolution);
    const BonjourInstance studio{QStringLiteral("Studio"), QString::fromLatin1(NsdManager::kBoardServiceType),
                                 QStringLiteral("local"), 1, 0};
    bonjour->announce(studio);
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 4; })) << rows().join('|').toStdString();
    EXPECT_EQ(rows().first(), displayName("Studio", "127.0.0.4") + "*");

    bonjour->withdraw(studio);
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 3; })) << rows().join('|').toStdString();
}

// The first lines of every log say on what the program runs: the computer's model and its processor,
// as the machine names them.
TEST_F(DiscoveryWindowTest, TheStartUpLogNamesTheComputerModelAndProcessor)
{
    test::LogCapture log;
    showWindow();
    ASSERT_TRUE(test::waitUntil([&] { return log.contains("CPU Type = "); }));
    EXPECT_TRUE(log.contains("Mac Model = " + hardwareModel().toStdString()));
    EXPECT_TRUE(log.contains("CPU Type = " + cpuBrandString().toStdString()));
    EXPECT_TRUE(log.contains("App Version = " LC_APP_VERSION));
}

TEST_F(DiscoveryWindowTest, RowClickPasswordAndAdmissionEndOnTheHomePage)
{
    test::LogCapture log;
    storeList(settings::kFavoriteListArray, {QStringLiteral("u-x"), QStringLiteral("u-a")});
    board.script().askPassword = true;
    board.script().uid = QStringLiteral("u-a");
    DiscoveryViewController* discovery = showWindow();

    // The tutorial covers the window until a click dismisses it, once and for all.
    DiscoveryTutorialView* tutorial = discovery->tutorialView();
    ASSERT_TRUE(tutorial->isVisible());
    EXPECT_EQ(tutorial->geometry(), window->rect());
    EXPECT_TRUE(window->grab().save(QStringLiteral(LC_BINARY_DIR) + QStringLiteral("/discovery-tutorial.png")));
    QTest::mouseClick(tutorial, Qt::LeftButton, {}, QPoint(200, 300));
    ASSERT_TRUE(test::waitUntil([&] { return !tutorial->isVisible(); }));
    EXPECT_TRUE(HomeManger::shared().isDiscoveryTutorial());
    EXPECT_EQ(board.connectionsAccepted(), 0);

    beaconOnce();
    ASSERT_TRUE(test::waitUntil([&] { return rowNamed(displayName("Room A", kBoardIP)) >= 0; }));
    clickRow(discovery->discoveryView()->deviceListTableView(), rowNamed(displayName("Room A", kBoardIP)));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->requestType(), RequestType::connecting);
    EXPECT_TRUE(SocketManager::shared().isConnecting());
    EXPECT_TRUE(spins(alert()));
    connectAndReachTheBoard();

    ASSERT_TRUE(test::waitUntil([&] { return passwordSheet() != nullptr; }));
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(SocketManager::shared().isPasswordSheetShown());
    PasswordSheet* sheet = passwordSheet();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == sheet->pairingCodeText(0); }));

    EXPECT_TRUE(sheet->grab().save(QStringLiteral(LC_BINARY_DIR) + QStringLiteral("/password-sheet.png")));

    // A wrong password first: the sheet stays, emptied.
    type(kWrongPassword);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->passwordResultText()->toPlainText().isEmpty(); }));
    EXPECT_EQ(sheet->waitingField(), 0);

    // Then the right one, with a slip corrected and a paste for the last digit.
    type(kPassword.left(2));
    type(QStringLiteral("8"));
    key(Qt::Key_Backspace);
    key(Qt::Key_Tab);
    type(kPassword.mid(2, 1));
    QApplication::clipboard()->setText(kPassword.right(1));
    key(Qt::Key_V, Qt::ControlModifier);

    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<HomeViewController*>(window->centralWidget()) != nullptr; }));
    EXPECT_FALSE(SocketManager::shared().isPasswordSheetShown());
    EXPECT_FALSE(SocketManager::shared().isConnecting());
    EXPECT_EQ(HomeManger::shared().connectHistoryArray().value(0), pairCodeFromIP(kBoardIP));
    // A favourite that admitted us moves to the front.
    EXPECT_EQ(HomeManger::shared().favoriteListArray().value(0), QStringLiteral("u-a"));

    std::vector<QString> passwords;
    for (const QJsonObject& message : board.messages(QStringLiteral("connectPassword")))
        passwords.push_back(message.value("password").toString());
    EXPECT_EQ(passwords, (std::vector<QString>{kWrongPassword, kPassword}));
    EXPECT_EQ(board.messages(QStringLiteral("clientInfo")).size(), 1u);
    EXPECT_GE(board.count(QStringLiteral("hi")), 1);

    // Leaving the board brings a new discovery page, without the tutorial this time.
    auto* home = qobject_cast<HomeViewController*>(window->centralWidget());
    QTest::mouseClick(home->homeView()->disconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return alert() && alert()->requestType() == RequestType::disconnect; }));
    QTest::mouseClick(alert()->confirmButton(), Qt::LeftButton);
    // The goodbye reaches the board before the channel closes, a tenth of a second later.
    ASSERT_TRUE(board.waitForLine(QStringLiteral("{\"cmd\":\"stop\",\"type\":\"connection\"}")));
    clock.clock.advance(HomeViewController::kFinishDisconnectDelay);
    ASSERT_TRUE(test::waitUntil([&] { return page() != nullptr; }));
    ASSERT_TRUE(board.waitForNoClient());
    test::pump(20);
    EXPECT_FALSE(page()->tutorialView()->isVisible());
    EXPECT_EQ(page()->discoveryView()->pairingCodeText()->text(), pairCodeFromIP(kBoardIP));

    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find(kPassword.toStdString()), std::string::npos) << line;
        EXPECT_EQ(line.find(kWrongPassword.toStdString()), std::string::npos) << line;
    }
}

TEST_F(DiscoveryWindowTest, TypedPairingCodeConnectsAndIsRemembered)
{
    board.script().sendAuthentication = true;
    board.script().askPassword = false;
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    DiscoveryViewController* discovery = showWindow();
    QTest::mouseClick(discovery->discoveryView()->pairingCodeText(), Qt::LeftButton);
    type(pairCodeFromIP(kBoardIP).toLower());
    ASSERT_TRUE(test::waitUntil([&] { return discovery->discoveryView()->isConnectButtonReady(); }));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return alert() != nullptr; }));
    EXPECT_TRUE(discovery->isPairingCode());
    connectAndReachTheBoard();
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<HomeViewController*>(window->centralWidget()) != nullptr; }));
    EXPECT_EQ(HomeManger::shared().connectHistoryArray().value(0), pairCodeFromIP(kBoardIP));
    EXPECT_EQ(board.messages(QStringLiteral("connectPassword")).size(), 0u);
}

struct ForbidCase {
    QJsonValue action;
    const char* key; // null: an empty text
};

TEST_F(DiscoveryWindowTest, RefusalsShowTheirReason)
{
    const std::vector<ForbidCase> cases{{0, "ConnectingForbidDescription"},
                                        {1, "ConnectingForbidAuthorizationDescription"},
                                        {2, "ConnectingForbidGroupDescription"},
                                        {5, nullptr}};
    board.script().sendAuthentication = false;
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    DiscoveryViewController* discovery = showWindow();
    for (const ForbidCase& c : cases) {
        SCOPED_TRACE(c.action.toInt());
        QLineEdit* field = discovery->discoveryView()->pairingCodeText();
        field->setText(pairCodeFromIP(kBoardIP));
        QTest::mouseClick(discovery->discoveryView()->connectButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return alert() != nullptr; }));
        const int before = board.connectionsAccepted();
        ASSERT_TRUE(test::waitUntil([&] { return board.connectionsAccepted() > before || board.hasClient(); }));
        ASSERT_TRUE(test::waitUntil([] { return SocketManager::shared().isSocketConnected(); }));
        board.sendJson({{"type", "connection"}, {"cmd", "forbid"}, {"action", c.action}});
        ASSERT_TRUE(test::waitUntil([&] { return alert() && alert()->requestType() == RequestType::connectingForbid; }));
        EXPECT_EQ(alert()->descriptionText()->toPlainText(),
                  c.key ? Localization::localized(QString::fromLatin1(c.key)) : QString());
        EXPECT_FALSE(SocketManager::shared().isConnecting());
        QTest::mouseClick(alert()->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    }
}

struct ProtocolCase {
    qint64 matchCode;
    RequestType request;
    const char* key;
    int downloadPagesOpened;
};

// A board of another protocol generation ends the attempt: the channel closes, no home page, the alert
// says which side needs an update, and only the client's alert leads to the download page.
TEST_F(DiscoveryWindowTest, AnotherProtocolGenerationEndsInTheUpdateAlert)
{
    const std::vector<ProtocolCase> cases{{10, RequestType::clientNeedUpdate, "ClientNewVersionDescription", 1},
                                          {8, RequestType::hostNeedUpdate, "HostNewVersionDescription", 0},
                                          {0, RequestType::hostNeedUpdate, "HostNewVersionDescription", 0}};
    const QString downloadPage = QStringLiteral("https://downloads.invalid/lumacaster2");
    HomeManger::shared().storage().set(QString::fromLatin1(DiscoveryViewController::kDownloadPageURLKey), downloadPage);
    QStringList opened;
    DiscoveryViewController::environment().openURL = [&](const QString& url) {
        opened << url;
        return true;
    };
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    DiscoveryViewController* discovery = showWindow();
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.matchCode);
        opened.clear();
        board.script().matchCode = c.matchCode;
        const int before = board.connectionsAccepted();
        discovery->discoveryView()->pairingCodeText()->setText(pairCodeFromIP(kBoardIP));
        QTest::mouseClick(discovery->discoveryView()->connectButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return board.connectionsAccepted() > before; }));
        connectAndReachTheBoard();
        ASSERT_TRUE(test::waitUntil([&] { return alert() && alert()->requestType() == c.request; }));
        EXPECT_EQ(alert()->descriptionText()->toPlainText(), Localization::localized(QString::fromLatin1(c.key)));
        EXPECT_EQ(board.messages(QStringLiteral("clientInfo")).size(), static_cast<std::size_t>(before + 1));
        EXPECT_FALSE(SocketManager::shared().isConnecting());
        EXPECT_EQ(SocketManager::shared().client(), nullptr);
        EXPECT_TRUE(board.waitForNoClient());
        // The handshake watch (8 s) went with the channel: its time passes without a failure alert.
        clock.clock.advance(9s);
        test::pump(50);
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->requestType(), c.request);
        EXPECT_EQ(page(), discovery);
        QTest::mouseClick(alert()->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
        EXPECT_EQ(opened, QStringList(c.downloadPagesOpened, downloadPage));
        EXPECT_EQ(page(), discovery);
    }
}

TEST_F(DiscoveryWindowTest, UnreachableBoardEndsInTheFailureAlertAndCancelEndsTheAttempt)
{
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    DiscoveryViewController::environment().controlPort = closedPort;
    DiscoveryViewController* discovery = showWindow();
    discovery->discoveryView()->pairingCodeText()->setText(pairCodeFromIP(kBoardIP));
    QTest::mouseClick(discovery->discoveryView()->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return alert() && alert()->requestType() == RequestType::connectingFail; }));
    EXPECT_EQ(alert()->descriptionText()->toPlainText(),
              Localization::localized(QStringLiteral("ConnectingFailedDescription")));
    EXPECT_FALSE(SocketManager::shared().isConnecting());
    // The failure waits for nothing: no spinner on it.
    EXPECT_FALSE(spins(alert()));
    QTest::mouseClick(alert()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));

    // Cancelling the Connecting alert ends the attempt; the board's late admission is ignored.
    DiscoveryViewController::environment().controlPort = board.port();
    board.script().sendAuthentication = false;
    QTest::mouseClick(discovery->discoveryView()->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return alert() != nullptr; }));
    EXPECT_TRUE(spins(alert()));
    QTest::mouseClick(alert()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    EXPECT_FALSE(SocketManager::shared().isConnecting());
    EXPECT_EQ(SocketManager::shared().client(), nullptr);
    test::pump(50);
    EXPECT_EQ(page(), discovery);
}

TEST_F(DiscoveryWindowTest, SilentBoardAfterThePasswordEndsInTheFailureAlert)
{
    board.script().askPassword = true;
    board.script().answerClientInfo = false;
    startWithPairingCode();
    connectAndReachTheBoard();
    ASSERT_TRUE(test::waitUntil([&] { return passwordSheet() != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == passwordSheet()->pairingCodeText(0); }));
    type(kPassword);
    ASSERT_TRUE(test::waitUntil([&] { return passwordSheet() == nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return board.messages(QStringLiteral("clientInfo")).size() == 1; }));
    EXPECT_EQ(alert(), nullptr);

    // The board keeps answering "hi" but never completes the handshake.
    for (int second = 0; second < 9 && !alert(); ++second) {
        clock.clock.advance(1s);
        test::pump(10);
    }
    ASSERT_TRUE(test::waitUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->requestType(), RequestType::connectingFail);
    EXPECT_EQ(SocketManager::shared().client(), nullptr);
    ASSERT_TRUE(board.waitForNoClient());
}

TEST_F(DiscoveryWindowTest, RefusedPasswordSheetClosedByCancelDropsTheConnection)
{
    board.script().askPassword = true;
    startWithPairingCode();
    connectAndReachTheBoard();
    ASSERT_TRUE(test::waitUntil([&] { return passwordSheet() != nullptr; }));
    QTest::mouseClick(passwordSheet()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return passwordSheet() == nullptr; }));
    ASSERT_TRUE(board.waitForNoClient());
    EXPECT_FALSE(SocketManager::shared().isPasswordSheetShown());
    EXPECT_FALSE(SocketManager::shared().isConnecting());
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(board.messages(QStringLiteral("clientInfo")).size(), 0u);
}

} // namespace
} // namespace lc

namespace lc {
namespace {

TEST_F(DiscoveryWindowTest, LostSessionIsRetriedEverySecondUntilTheWindowEnds)
{
    // A board that takes the connection but never completes the handshake: every attempt times out.
    board.script().answerHi = false;
    board.script().sendAuthentication = false;
    const int attemptsBefore = SocketManager::shared().connectAttempts();
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    HomeManger::shared().lastIP = kBoardIP;
    SocketManager::shared().advance(ConnectionEvent::autoReconnectBegan);
    DiscoveryViewController* discovery = showWindow();
    ASSERT_TRUE(test::waitUntil([&] { return alert() && board.connectionsAccepted() == 1; }));
    EXPECT_EQ(alert()->requestType(), RequestType::connecting);
    EXPECT_TRUE(discovery->isRetryTimerActive());

    // The handshake time-out fails the attempt; one second after the window takes the failure, the next
    // one starts. The window takes it on the main queue, before this observer added after it: only then
    // is the next attempt's second counted, and the clock may move.
    int failures = 0;
    Observations failed;
    failed.add(QString::fromLatin1(SocketManager::kSocketConnectFailed), [&](const Notification&) { ++failures; });
    clock.clock.advance(std::chrono::milliseconds(static_cast<int>(SocketManager::handshakeTimeout * 1000)));
    ASSERT_TRUE(test::waitUntil([&] { return failures > 0; }));
    test::pump(50);
    EXPECT_EQ(board.connectionsAccepted(), 1);
    clock.clock.advance(DiscoveryViewController::kAutoReconnectRetryDelay);
    ASSERT_TRUE(test::waitUntil([&] { return board.connectionsAccepted() == 2; }));
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->requestType(), RequestType::connecting);

    // At the end of the window the lost-connection alert offers one more try.
    for (int second = 0; second < 90 && !(alert() && alert()->requestType() == RequestType::connectRetry); ++second) {
        clock.clock.advance(1s);
        test::pump(5);
    }
    ASSERT_TRUE(test::waitUntil([&] { return alert() && alert()->requestType() == RequestType::connectRetry; }));
    EXPECT_FALSE(SocketManager::shared().isConnecting());
    EXPECT_TRUE(SocketManager::shared().isAutoReconnect());
    // "Fine" gives up for good.
    QTest::mouseClick(alert()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    EXPECT_FALSE(SocketManager::shared().isAutoReconnect());
    // Counted on the client's side: the board may still have the last attempt's connection waiting in
    // its accept queue, so its own count lags until it catches up.
    const int attempts = SocketManager::shared().connectAttempts() - attemptsBefore;
    ASSERT_TRUE(test::waitUntil([&] { return board.connectionsAccepted() == attempts; }));
    clock.clock.advance(10s);
    test::pump(50);
    EXPECT_EQ(SocketManager::shared().connectAttempts() - attemptsBefore, attempts);
    EXPECT_EQ(board.connectionsAccepted(), attempts);
}

// A lost board that comes back speaking another protocol generation: the reconnection ends with the update
// alert, which the end of the reconnection window does not replace.
TEST_F(DiscoveryWindowTest, ReconnectionToABoardOfAnotherGenerationEndsInTheUpdateAlert)
{
    board.script().matchCode = 8;
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    HomeManger::shared().lastIP = kBoardIP;
    SocketManager::shared().advance(ConnectionEvent::autoReconnectBegan);
    DiscoveryViewController* discovery = showWindow();
    ASSERT_TRUE(test::waitUntil([&] { return alert() && board.connectionsAccepted() == 1; }));
    connectAndReachTheBoard();
    ASSERT_TRUE(test::waitUntil([&] { return alert() && alert()->requestType() == RequestType::hostNeedUpdate; }));
    EXPECT_FALSE(SocketManager::shared().isAutoReconnect());
    EXPECT_FALSE(SocketManager::shared().isConnecting());
    EXPECT_TRUE(board.waitForNoClient());

    for (int second = 0; second < 95; ++second) {
        clock.clock.advance(1s);
        test::pump(5);
    }
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->requestType(), RequestType::hostNeedUpdate);
    EXPECT_EQ(board.connectionsAccepted(), 1);
    QTest::mouseClick(alert()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    EXPECT_EQ(page(), discovery);
}

TEST_F(DiscoveryWindowTest, HeartbeatFailureDuringAnAttemptShowsTheFailureAlert)
{
    board.script().sendAuthentication = false;
    startWithPairingCode();
    ASSERT_TRUE(board.waitForClient());
    NotificationCenter::defaultCenter().post(QString::fromLatin1(DiscoveryViewController::kHeartbeatFailed));
    ASSERT_TRUE(test::waitUntil([&] { return alert() && alert()->requestType() == RequestType::connectingFail; }));
    EXPECT_EQ(HomeManger::shared().clientDisplay, 0);
    // A second failure with no attempt running shows nothing more.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(DiscoveryViewController::kSocketConnectFailed));
    test::pump(50);
    EXPECT_EQ(window->findChildren<AlertSheet*>().size(), 1);
}

// The page with its tutorial, with boards and recent codes, and its sheets: every text whole and apart, on
// a small screen.
TEST_F(DiscoveryWindowTest, LayoutOfTheDiscoveryPageItsTutorialAndItsSheets)
{
    storeList(settings::kFavoriteListArray, {QStringLiteral("u-c")});
    storeList(settings::kConnectHistoryArray, {QStringLiteral("A1234567B"), pairCodeFromIP(kBoardIP)});
    board.script().askPassword = true;
    DiscoveryViewController* discovery = showWindow();
    beaconOnce();
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 3; })) << rows().join('|').toStdString();
    // The rows settle: replaced cells go, the new ones take their width.
    test::pump(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::pump(10);
    DiscoveryTutorialView* tutorial = discovery->tutorialView();
    ASSERT_TRUE(tutorial->isVisible());
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("discovery-tutorial")));
    QTest::mouseClick(tutorial, Qt::LeftButton, {}, QPoint(200, 300));
    ASSERT_TRUE(test::waitUntil([&] { return !tutorial->isVisible(); }));
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("discovery-window")));

    DiscoveryView* view = discovery->discoveryView();
    QTest::mouseClick(view->pairingCodeText(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return view->connectHistoryTableView()->isVisible(); }));
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("discovery-recent-codes")));
    // The drop-down is in the page's colours, and each row's code shows on it (light text on the dark
    // drop-down, not on a white one).
    {
        QTableWidget* codes = view->connectHistoryTableView();
        const QImage shown = codes->grab().toImage();
        int dropDownColour = 0;
        int light = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                dropDownColour += pixel.rgb() == Palette::titleBarBackground().rgb();
                light += pixel.lightness() > 200;
            }
        const int all = shown.width() * shown.height();
        EXPECT_GT(dropDownColour, all / 2) << "the drop-down is not in the page's colours";
        EXPECT_GT(light, 20) << "no code shows on the drop-down";
        EXPECT_LT(light, all / 4) << "the drop-down is light: its codes do not show";
    }

    view->pairingCodeText()->setText(pairCodeFromIP(kBoardIP));
    QTest::mouseClick(view->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return alert() != nullptr; }));
    EXPECT_TRUE(test::goodLayout(alert(), QStringLiteral("connecting-sheet")));
    connectAndReachTheBoard();
    ASSERT_TRUE(test::waitUntil([&] { return passwordSheet() != nullptr; }));
    EXPECT_TRUE(test::goodLayout(passwordSheet(), QStringLiteral("password-sheet")));
    // A sheet like the others: no frame of its own, hanging from the window.
    EXPECT_TRUE(passwordSheet()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(passwordSheet()->parentWidget(), window.get());
}

// The empty list says that the page is looking for boards, on a small screen with the text whole; Refresh
// turns the spinner on beside the list's caption; once a board answers, its row replaces the text.
TEST_F(DiscoveryWindowTest, LayoutOfTheEmptyListWhileItSearches)
{
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    DiscoveryViewController* discovery = showWindow();
    DiscoveryView* view = discovery->discoveryView();
    test::pump(50);
    ASSERT_TRUE(rows().isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return view->searchingText()->isVisible(); }));
    EXPECT_EQ(view->searchingText()->text(), Localization::localized(QStringLiteral("DiscoverySearchingDescription")));
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("discovery-searching")));

    view->progressIndicator()->hide();
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(view->progressIndicator()->isVisible());
    EXPECT_TRUE(test::goodLayout(window.get(), QStringLiteral("discovery-refreshing")));

    beaconOnce();
    ASSERT_TRUE(test::waitUntil([&] { return !rows().isEmpty(); })) << rows().join('|').toStdString();
    EXPECT_FALSE(view->searchingText()->isVisible());
}

// Tab leaves the pairing field for the page's buttons and the board list in reading order; Return picks
// the focused board; Escape cancels the connecting sheet.
TEST_F(DiscoveryWindowTest, KeyboardReachesEveryControlInReadingOrder)
{
    HomeManger::shared().storage().set(QString::fromLatin1(settings::kIsDiscoveryTutorial), true);
    DiscoveryViewController* discovery = showWindow();
    DiscoveryView* view = discovery->discoveryView();
    beaconOnce();
    ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 3; })) << rows().join('|').toStdString();
    view->pairingCodeText()->setFocus(Qt::MouseFocusReason);
    const QList<QWidget*> visited = test::tabThrough(window.get(), 4);
    EXPECT_EQ(visited, (QList<QWidget*>{view->connectButton(), view->refreshButton(), view->filterButton(),
                                        view->deviceListTableView()}));
    EXPECT_TRUE(test::inReadingOrder(QList<QWidget*>{view->pairingCodeText()} + visited));
    for (QWidget* control : std::initializer_list<QWidget*>{view->connectButton(), view->refreshButton(),
                                                            view->filterButton(), view->deviceListTableView()})
        EXPECT_TRUE(test::showsFocus(control));
    EXPECT_FALSE(view->refreshButton()->toolTip().isEmpty());
    // Connect with a code that cannot be right says what the field wants.
    view->pairingCodeText()->setText(QStringLiteral("XYZ"));
    QTest::keyClick(view->connectButton(), Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), Localization::localized(QStringLiteral("PairinfCodeSubTitle")));
    EXPECT_EQ(alert(), nullptr);
    QToolTip::hideText();

    QTableWidget* list = view->deviceListTableView();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentCell(rowNamed(displayName("Room A", kBoardIP)), 0);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->requestType(), RequestType::connecting);
    EXPECT_TRUE(alert()->cancelButton()->isDefault());
    QTest::keyClick(alert(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return alert() == nullptr; }));
    EXPECT_FALSE(SocketManager::shared().isConnecting());
}

} // namespace
} // namespace lc

namespace lc {
namespace {

TEST_F(DiscoveryWindowTest, ANetworkChangeThatLeavesTheRouteToTheBoardAloneLeavesTheAttemptAlone)
{
    std::unique_ptr<test::FakeBoard> near;
    std::string why;
    if (!attemptOnANetworkOfItsOwn(near, why))
        GTEST_SKIP() << why;
    auto stop = qScopeGuard([&] { stopWatchingTheNetwork(); });
    const auto attempt = SocketManager::shared().client();
    ASSERT_NE(attempt, nullptr);
    // Another interface comes and goes, as other programs' networks do.
    changeTheNetwork({{"link", "add", "lcd2", "type", "veth", "peer", "name", "lcd3"},
                      {"addr", "add", "10.78.0.1/24", "dev", "lcd2"},
                      {"link", "set", "lcd2", "up"}});
    changeTheNetwork({{"link", "del", "lcd2"}});
    EXPECT_EQ(SocketManager::shared().client(), attempt);
    EXPECT_TRUE(SocketManager::shared().isConnecting());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->requestType(), RequestType::connecting);
    // The handshake goes on to the home page.
    clock.clock.advance(4s);
    ASSERT_TRUE(test::waitUntil([&] { return window && qobject_cast<HomeViewController*>(window->centralWidget()); }));
    EXPECT_EQ(near->messages(QStringLiteral("clientInfo")).size(), 1u);
    EXPECT_EQ(near->connectionsAccepted(), 1);
}

TEST_F(DiscoveryWindowTest, ANetworkChangeThatMovesTheRouteToTheBoardEndsTheAttemptInTheFailureAlert)
{
    std::unique_ptr<test::FakeBoard> near;
    std::string why;
    if (!attemptOnANetworkOfItsOwn(near, why))
        GTEST_SKIP() << why;
    auto stop = qScopeGuard([&] { stopWatchingTheNetwork(); });
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->requestType(), RequestType::connecting);
    // The interface that led to the board loses its address: the board is now reached another way, if at all.
    changeTheNetwork({{"addr", "del", "10.77.0.2/24", "dev", "lcd0"}});
    ASSERT_TRUE(test::waitUntil([&] { return alert() && alert()->requestType() == RequestType::connectingFail; }));
    EXPECT_EQ(alert()->descriptionText()->toPlainText(),
              Localization::localized(QStringLiteral("ConnectingFailedDescription")));
    // The Connecting alert has gone: nothing waits for ever.
    test::pump(50);
    for (AlertSheet* sheet : window->findChildren<AlertSheet*>())
        EXPECT_FALSE(sheet->isVisible() && sheet->requestType() == RequestType::connecting);
    EXPECT_FALSE(SocketManager::shared().isConnecting());
    EXPECT_EQ(SocketManager::shared().client(), nullptr);
}

} // namespace
} // namespace lc
