#include "app/maincontrol/ModeratorSession.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/ui/PageParts.h"
#include "app/ui/Palette.h"
#include "app/ui/TextMeasure.h"
#include "app/ui/ViewController.h"
#include "app/ui/WindowContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QAction>
#include <memory>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>

namespace lc {

namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

} // namespace

ModeratorSession::Environment& ModeratorSession::environment()
{
    static Environment environment;
    return environment;
}

SocketManager& ModeratorSession::socket()
{
    return environment().socket ? *environment().socket : SocketManager::shared();
}

void ModeratorSession::post(const char* name)
{
    NotificationCenter::defaultCenter().post(latin1(name));
}

void ModeratorSession::endSession(ViewController* from)
{
    SocketManager& session = socket();
    if (session.client()) {
        // The board hears the goodbye before the channel closes: the close waits for the write, or for
        // a time limit when the board no longer reads.
        const QString stop = QString::fromUtf8(QJsonDocument(QJsonObject{{latin1(incoming::kType), latin1(incoming::kConnection)},
                                                                         {latin1(incoming::kCmd), latin1(incoming::kStop)}})
                                                   .toJson(QJsonDocument::Compact));
        auto left = std::make_shared<bool>(false);
        auto leave = [left, session = &session] {
            if (*left)
                return;
            *left = true;
            session->leaveBoard();
        };
        session.sendText(stop, [leave](const Result&) { MainQueue::async(leave); });
        MainQueue::asyncAfter(kGoodbyeTimeLimit, leave);
    } else {
        // Forgets the board's name, address and port.
        session.leaveBoard();
    }
    HomeManger::shared().resetHostState();
    post(kHostControllerCancel);
    LC_LOG_INFO("[ModeratorSession] the session ends; back to discovery");
    MainQueue::async(from, [from] {
        if (auto* window = qobject_cast<QMainWindow*>(from->window()))
            for (QToolBar* toolbar : window->findChildren<QToolBar*>())
                for (QAction* action : toolbar->actions())
                    action->setEnabled(true);
        if (environment().makeDiscoveryPage)
            from->switchWindowContent(environment().makeDiscoveryPage());
        else
            LC_LOG_ERROR("[ModeratorSession] no discovery page to return to");
        post(notifications::kCloseCastView);
    });
}

void ModeratorSession::observeSessionLoss(ViewController* page)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(page, latin1(kSocketDisconnected), [page](const Notification&) {
        post(notifications::kDismissAllAlertview);
        MainQueue::async(page, [page] {
            socket().advance(ConnectionEvent::attemptSettled);
            presentAlert(page, QStringLiteral("ConnectFailedDescription"), AlertType::alert, RequestType::connectFail);
        });
    });
    center.addObserver(page, latin1(kHeartbeatDisconnected), [page](const Notification&) {
        post(notifications::kDismissAllAlertview);
        endSession(page);
    });
}

void ModeratorSession::switchToHome(ViewController* from)
{
    // A page that gives up the host role both posts "hostControllerAbandon" and leaves, and it also hears
    // that notification itself: it leaves once.
    static constexpr const char* kLeavingForHome = "leavingForHome";
    if (from->property(kLeavingForHome).toBool())
        return;
    from->setProperty(kLeavingForHome, true);
    if (environment().makeHomePage)
        from->switchWindowContent(environment().makeHomePage());
    else
        LC_LOG_ERROR("[ModeratorSession] no home page to return to");
}

void ModeratorSession::leaveHostRole(ViewController* from)
{
    HomeManger::shared().isHost = false;
    post(incoming::kHostControllerAbandon);
    switchToHome(from);
}

bool ModeratorSession::answerBoardRequest(ViewController* from, const AlertSheet& sheet)
{
    const RequestType request = sheet.requestType();
    if (request != RequestType::hostControl && request != RequestType::cast)
        return false;
    HomeManger& home = HomeManger::shared();
    const Device requester = home.requestDevice;
    switch (sheet.confirmType()) {
    case ConfirmType::confirm:
        if (request == RequestType::cast) {
            socket().sendCastRequestResponse(CastResponseAction::approve, requester.name, requester.ip, requester.uid);
            break;
        }
        socket().sendHostController(ControlAction::approve, requester.name, requester.ip, requester.uid);
        leaveHostRole(from);
        break;
    case ConfirmType::cancel:
        if (request == RequestType::cast)
            socket().sendCastRequestResponse(CastResponseAction::deny, requester.name, requester.ip, requester.uid);
        else
            socket().sendHostController(ControlAction::deny, requester.name, requester.ip, requester.uid);
        break;
    case ConfirmType::dismiss:
    case ConfirmType::close:
        if (home.isDoNotDisturbEnable)
            MainQueue::async(from, [] {
                if (environment().showDoNotDisturbAlert)
                    environment().showDoNotDisturbAlert();
            });
        break;
    }
    return true;
}

AlertSheet* ModeratorSession::presentAlert(ViewController* from, const QString& key, AlertType type, RequestType request)
{
    const QString description = key.isEmpty() ? QString() : Localization::localized(key);
    auto* sheet = new AlertSheet;
    sheet->alertTitleText()->setPlainText(QString());
    sheet->setDescription(description);
    sheet->setAlertType(type);
    sheet->setRequestType(request);
    sheet->setFixedSize(AlertSheet::kWidth,
                        measureTextHeight(description, AlertSheet::kDescriptionWidth) + AlertSheet::kBaseHeight);
    from->presentAsSheet(sheet);
    return sheet;
}

void ModeratorSession::chainTabOrder(const QList<QWidget*>& widgets)
{
    for (qsizetype index = 1; index < widgets.size(); ++index)
        if (widgets.at(index - 1)->window() == widgets.at(index)->window())
            QWidget::setTabOrder(widgets.at(index - 1), widgets.at(index));
}

QPushButton* ModeratorSession::makeToolbarButton(const char* name, const QString& image)
{
    QPushButton* button = makeIconButton(image, QSize(kToolbarButtonSize, kToolbarButtonSize),
                                         QSize(kToolbarButtonSize - 4, kToolbarButtonSize - 4));
    button->setObjectName(latin1(name));
    button->setAutoDefault(true);
    return button;
}

QToolBar* ModeratorSession::dressWindow(QWidget* page, const QString& titleKey, const QList<QPushButton*>& leading,
                                        const QList<QPushButton*>& trailing, int pageHeight)
{
    auto* window = qobject_cast<QMainWindow*>(page->window());
    if (!window || window == page)
        return nullptr;
    window->setWindowTitle(Localization::localized(titleKey));
    for (QToolBar* bar : window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        window->removeToolBar(bar), bar->deleteLater();
    auto* toolbar = new QToolBar;
    toolbar->setObjectName(QStringLiteral("moderatorToolBar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; spacing: 6px; padding: 2px 8px; }")
                               .arg(Palette::titleBarBackground().name()));
    for (QPushButton* button : leading)
        toolbar->addWidget(button)->setVisible(true), button->show();
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(space);
    for (QPushButton* button : trailing)
        toolbar->addWidget(button)->setVisible(true), button->show();
    // The toolbar goes with the page: a page that takes over dresses the window anew.
    QObject::connect(page, &QObject::destroyed, toolbar, &QObject::deleteLater);
    window->addToolBar(Qt::TopToolBarArea, toolbar);
    toolbar->show();
    QPalette colors = window->palette();
    colors.setColor(QPalette::Window, colorWithHex(u"383c60"));
    window->setPalette(colors);
    setWindowContentSize(page, QSize(kWindowWidth, toolbar->sizeHint().height() + pageHeight));
    return toolbar;
}

} // namespace lc
