#include "app/sessionkit/SessionPage.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/channel/SocketManager.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/ViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>

namespace lc {

namespace {

// Marks a page whose session has been ended, so that it is ended once.
constexpr const char* kEndingProperty = "sessionEnding";

void post(const char* name)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

void enableToolbar(QWidget* page)
{
    if (auto* window = qobject_cast<QMainWindow*>(page->window()))
        for (QToolBar* toolbar : window->findChildren<QToolBar*>())
            for (QAction* action : toolbar->actions())
                action->setEnabled(true);
}

} // namespace

SessionPage::Environment& SessionPage::environment()
{
    static Environment environment;
    return environment;
}

SocketManager& SessionPage::socket()
{
    return environment().socket ? *environment().socket : SocketManager::shared();
}

void SessionPage::observeSessionLoss(ViewController* page)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(page, QString::fromLatin1(kSocketDisconnected), [page](const Notification&) {
        post(notifications::kDismissAllAlertview);
        MainQueue::async(page, [page] {
            socket().advance(ConnectionEvent::attemptSettled);
            page->presentAsSheet(AlertSheet::make(QString(), Localization::localized(QStringLiteral("ConnectFailedDescription")),
                                                  AlertType::alert, RequestType::connectFail));
            LC_LOG_INFO("[SessionPage] the session is over: the connection-failed alert is shown");
        });
    });
    center.addObserver(page, QString::fromLatin1(kHeartbeatDisconnected), [page](const Notification&) {
        post(notifications::kDismissAllAlertview);
        endSession(page);
    });
}

void SessionPage::endSession(ViewController* page)
{
    if (page->property(kEndingProperty).toBool())
        return;
    page->setProperty(kEndingProperty, true);
    LC_LOG_INFO("[SessionPage] the session ends; back to discovery from {}", page->objectName());
    socket().endSession();
    HomeManger::shared().resetHostState();
    post(kHostControllerCancel);
    MainQueue::async(page, [page] {
        enableToolbar(page);
        if (environment().makeDiscoveryPage)
            page->switchWindowContent(environment().makeDiscoveryPage());
        else
            LC_LOG_ERROR("[SessionPage] no discovery page to return to");
        post(notifications::kCloseCastView);
    });
}

void SessionPage::sheetDidCloseOnPage(ViewController* page, QDialog* sheet)
{
    MainQueue::async(page, [page] { enableToolbar(page); });
    if (const auto* alert = qobject_cast<AlertSheet*>(sheet); alert && alert->requestType() == RequestType::connectFail)
        endSession(page);
}

SessionPage::Outcome SessionPage::sheetDidClose(ViewController* page, const AlertSheet& sheet)
{
    const RequestType request = sheet.requestType();
    if (request == RequestType::connectFail) {
        endSession(page);
        return Outcome::sessionEnded;
    }
    if (request != RequestType::hostControl && request != RequestType::cast)
        return Outcome::none;
    HomeManger& home = HomeManger::shared();
    const Device requester = home.requestDevice;
    const ConfirmType confirm = sheet.confirmType();
    if (confirm == ConfirmType::dismiss || confirm == ConfirmType::close) {
        // Withdrawn rather than answered: under do-not-disturb the user learns why it went.
        if (home.isDoNotDisturbEnable)
            MainQueue::async(page, [] {
                if (environment().showDoNotDisturbAlert)
                    environment().showDoNotDisturbAlert();
            });
        return Outcome::answered;
    }
    const bool approved = confirm == ConfirmType::confirm;
    if (request == RequestType::cast) {
        socket().sendCastRequestResponse(approved ? CastResponseAction::approve : CastResponseAction::deny,
                                         requester.name, requester.ip, requester.uid);
        return Outcome::answered;
    }
    socket().sendHostController(approved ? ControlAction::approve : ControlAction::deny, requester.name, requester.ip,
                                requester.uid);
    if (!approved)
        return Outcome::answered;
    home.isHost = false;
    post(incoming::kHostControllerAbandon);
    return Outcome::hostRoleGiven;
}

} // namespace lc
