#include "app/castkit/CastWindowController.h"

#include "app/channel/SocketManager.h"
#include "app/core/AppNotifications.h"
#include "app/core/FeatureCategory.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QDialog>
#include <QEvent>

namespace lc {

CastWindowController::Environment& CastWindowController::environment()
{
    static Environment env;
    return env;
}

CastWindowController::CastWindowController(const Role& role, QWidget* parent)
    : ViewController(parent), permission_(*this, role.postsStopScreenMirrorOnDeny, {role.name, role.logTag}), role_(role)
{
}

CastWindowController::~CastWindowController()
{
    // The concrete window ended its cast already (endNow()); what is left is only observed.
    observations_.clear();
    permission_.stop();
}

void CastWindowController::showEvent(QShowEvent* event)
{
    ViewController::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        observations_.add(QString::fromLatin1(notifications::kCloseCastView), [this](const Notification&) { closeView(); });
        observations_.add(QStringLiteral("StopCallUp"), [this](const Notification&) { closeView(); });
        observations_.add(QStringLiteral("ReceiveSocketMessage"), [this](const Notification& n) {
            if (!n.userInfo.isEmpty() && !closed_)
                handle(n.userInfo);
        });
        viewDidLoad();
    }
    viewDidAppear();
}

void CastWindowController::handle(const QVariantMap&) {}

void CastWindowController::watchWindow(QWidget* top)
{
    if (!top || top == this || topLevel_ == top)
        return;
    topLevel_ = top;
    top->installEventFilter(this);
}

bool CastWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == topLevel_ && event->type() == QEvent::Close)
        windowWillClose();
    return ViewController::eventFilter(watched, event);
}

// The moderator's admission.

void CastWindowController::sendCastRequestCancel()
{
    SocketManager::shared().sendCastRequestCancel();
}

void CastWindowController::presentCastSheet(QDialog* sheet)
{
    presentAsSheet(sheet);
}

void CastWindowController::setMainToolbarEnabled(bool enabled)
{
    if (environment().setMainToolbarEnabled)
        environment().setMainToolbarEnabled(enabled);
}

bool CastWindowController::alertEndsCast(const AlertSheet& alert) const
{
    return CastPermissionRequest::closesWindow(alert.requestType(), alert.confirmType());
}

void CastWindowController::dismissViewController(QDialog* sheet)
{
    ViewController::dismissViewController(sheet);
    MainQueue::async(this, [this] { setMainToolbarEnabled(true); });
    if (const auto* alert = qobject_cast<AlertSheet*>(sheet); alert && alertEndsCast(*alert))
        closeCastWindow();
}

// The end.

void CastWindowController::closeCastWindow()
{
    MainQueue::async(this, [this] {
        setMainToolbarEnabled(true);
        if (topLevel_)
            topLevel_->close();
        else
            windowWillClose();
    });
}

void CastWindowController::showMainWindowSoon()
{
    // Not bound to this controller: the window may be gone by then, the main window must come back.
    MainQueue::async([] {
        if (environment().showMainWindow)
            environment().showMainWindow();
    });
}

void CastWindowController::endNow()
{
    if (closed_)
        return;
    observations_.clear();
    permission_.stop();
    endCast();
    closed_ = true;
    HomeManger::shared().activeFeature = FeatureCategory::none;
}

void CastWindowController::closeView()
{
    if (closed_)
        return;
    closeCastWindow();
    showMainWindowSoon();
    endNow();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateFeatureButton));
}

void CastWindowController::windowWillClose()
{
    if (closed_)
        return;
    showMainWindowSoon();
    endNow();
    LC_LOG_DEBUG("[Category] {} window close needWaitReady = false", role_.name);
    HomeManger::shared().needWaitReady = false;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateFeatureButton));
}

void CastWindowController::handOverWindow(QWidget* next)
{
    closed_ = true;
    observations_.clear();
    permission_.stop();
    if (topLevel_)
        topLevel_->removeEventFilter(this);
    switchWindowContent(next);
}

} // namespace lc
