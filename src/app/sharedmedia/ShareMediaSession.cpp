// The shared-files page and the session: the outcomes of the sheets shown while it is the main window's
// content, and the end of the session while it is shown.

#include "app/channel/IncomingVocabulary.h"
#include "app/channel/MessageVocabulary.h"
#include "app/channel/SocketManager.h"
#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/sharedmedia/ShareMediaViewController.h"
#include "app/ui/AlertSheet.h"
#include "app/ui/TextMeasure.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QTextEdit>
#include <QToolBar>

namespace lc {

namespace {

// How long the board's goodbye may take before the page leaves without it.
constexpr Duration kGoodbyeTimeLimit{1000};
constexpr const char* kHostControllerCancel = "hostControllerCancel";

void post(const char* name)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
}

} // namespace

void ShareMediaViewController::dismissViewController(QDialog* sheet)
{
    ViewController::dismissViewController(sheet);
    if (const auto* alert = qobject_cast<const AlertSheet*>(sheet))
        sheetDidClose(*alert);
}

void ShareMediaViewController::sheetDidClose(const AlertSheet& sheet)
{
    HomeManger& home = HomeManger::shared();
    const Device& requester = home.requestDevice;
    const ConfirmType confirm = sheet.confirmType();
    const bool answered = confirm == ConfirmType::confirm || confirm == ConfirmType::cancel;
    switch (sheet.requestType()) {
    case RequestType::hostControl:
    case RequestType::cast:
        if (!answered) {
            // Withdrawn rather than answered: under do-not-disturb the user learns why it went.
            if (home.isDoNotDisturbEnable && environment().showDoNotDisturbAlert)
                MainQueue::async(this, [] { environment().showDoNotDisturbAlert(); });
            return;
        }
        if (sheet.requestType() == RequestType::hostControl) {
            const ControlAction action = confirm == ConfirmType::confirm ? ControlAction::approve : ControlAction::deny;
            SocketManager::shared().sendHostController(action, requester.name, requester.ip, requester.uid);
            if (action == ControlAction::approve) {
                home.isHost = false;
                post(incoming::kHostControllerAbandon);
            }
        } else {
            SocketManager::shared().sendCastRequestResponse(
                confirm == ConfirmType::confirm ? CastResponseAction::approve : CastResponseAction::deny, requester.name,
                requester.ip, requester.uid);
        }
        return;
    case RequestType::connectFail:
        endSession();
        return;
    case RequestType::downloadMediaFailed:
        home.isDownloading = false;
        updateDownloadControls(true);
        return;
    default:
        return;
    }
}

void ShareMediaViewController::socketDisconnected()
{
    post(notifications::kDismissAllAlertview);
    MainQueue::async(this, [this] { showConnectFailedAlert(); });
}

void ShareMediaViewController::heartbeatDisconnected()
{
    post(notifications::kDismissAllAlertview);
    endSession();
}

void ShareMediaViewController::showConnectFailedAlert()
{
    SocketManager::shared().advance(ConnectionEvent::attemptSettled);
    auto* sheet = new AlertSheet;
    sheet->alertTitleText()->setPlainText(QString());
    sheet->setDescription(Localization::localized(QStringLiteral("ConnectFailedDescription")));
    sheet->setAlertType(AlertType::alert);
    sheet->setRequestType(RequestType::connectFail);
    const int h = measureTextHeight(sheet->descriptionText()->toPlainText(), AlertSheet::kDescriptionWidth);
    sheet->setFixedSize(AlertSheet::kWidth, h + AlertSheet::kBaseHeight);
    presentAsSheet(sheet);
}

void ShareMediaViewController::endSession()
{
    if (sessionEnding_)
        return;
    sessionEnding_ = true;
    LC_LOG_INFO("[ShareMediaViewController] the session ended; back to the board list");
    SocketManager& socket = SocketManager::shared();
    auto finish = [page = QPointer<ShareMediaViewController>(this)] {
        if (!page || !page->sessionEnding_ || page->sessionFinished_)
            return;
        page->sessionFinished_ = true;
        // leaveBoard() forgets the board's name and address, wants no attempt any more and closes the channel.
        SocketManager::shared().leaveBoard();
        HomeManger::shared().resetHostState();
        post(kHostControllerCancel);
        MainQueue::async(page, [page] {
            QWidget* next = environment().makeDiscoveryPage ? environment().makeDiscoveryPage() : nullptr;
            if (next)
                page->switchWindowContent(next);
            else
                LC_LOG_ERROR("[ShareMediaViewController] no discovery page to return to");
            post(notifications::kCloseCastView);
        });
    };
    if (!socket.client()) {
        finish();
        return;
    }
    // The board hears the goodbye before the channel closes; a board that stops reading cannot hold the
    // page back for long.
    const QJsonObject stop{{QString::fromLatin1(incoming::kType), QString::fromLatin1(incoming::kConnection)},
                           {QString::fromLatin1(incoming::kCmd), QString::fromLatin1(incoming::kStop)}};
    socket.sendText(QString::fromUtf8(QJsonDocument(stop).toJson(QJsonDocument::Compact)),
                    [page = QPointer<ShareMediaViewController>(this), finish](const Result&) { MainQueue::async(page, finish); });
    MainQueue::asyncAfter(this, kGoodbyeTimeLimit, finish);
}

} // namespace lc
