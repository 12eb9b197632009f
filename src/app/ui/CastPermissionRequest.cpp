#include "app/ui/CastPermissionRequest.h"

#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/Localization.h"
#include "app/ui/WaitPermissionSheet.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QTextEdit>

namespace lc {

namespace {

QString text(const char* key)
{
    return Localization::localized(QString::fromLatin1(key));
}

} // namespace

CastPermissionRequest::CastPermissionRequest(CastPermissionHost& host, bool postsStopScreenMirrorOnDeny, Naming naming)
    : host_(host), naming_(naming), flow_(postsStopScreenMirrorOnDeny)
{
}

CastPermissionRequest::~CastPermissionRequest() = default;

void CastPermissionRequest::load()
{
    auto add = [this](const char* name, std::function<void(const Notification&)> handler) {
        observations_.add(QString::fromLatin1(name), std::move(handler), Delivery::PostingThread);
    };
    add(HomeManger::kWebRTCCloseTimeoutNotification, [this](const Notification&) { previousCastClosed(); });
    add(kCastRequestFeedbackName, [this](const Notification& n) {
        const QVariant name = n.userInfo.value(QStringLiteral("name"));
        CastPermissionInput input;
        input.hasName = name.typeId() == QMetaType::QString;
        carryOut(flow_.move(CastPermissionEvent::feedback, input), name.toString(), QString());
    });
    add(kCastRequestForbid, [this](const Notification& n) {
        const QVariant category = n.userInfo.value(QStringLiteral("category"));
        CastPermissionInput input;
        input.hasCategory = category.typeId() == QMetaType::QString;
        carryOut(flow_.move(CastPermissionEvent::forbid, input), QString(), category.toString());
    });
    add(kCastRequestApprove, [this](const Notification&) { handle(CastPermissionEvent::approve); });
    add(kCastRequestDeny, [this](const Notification&) { handle(CastPermissionEvent::deny); });
    add(kCastRequestCancel, [this](const Notification&) { handle(CastPermissionEvent::cancel); });
    add(kUpdateDoNotDisturb, [this](const Notification&) {
        const HomeManger& home = HomeManger::shared();
        handle(CastPermissionEvent::doNotDisturb,
               {.isDoNotDisturbEnable = home.isDoNotDisturbEnable, .isHost = home.isHost});
    });
    handle(CastPermissionEvent::load, {.needWaitClose = HomeManger::shared().needWaitClose});
}

void CastPermissionRequest::previousCastClosed()
{
    handle(CastPermissionEvent::previousCastClosed);
}

void CastPermissionRequest::contentFailed()
{
    handle(CastPermissionEvent::contentFailed);
}

void CastPermissionRequest::stop()
{
    observations_.clear();
}

void CastPermissionRequest::handle(CastPermissionEvent event, const CastPermissionInput& input)
{
    carryOut(flow_.move(event, input), QString(), QString());
}

void CastPermissionRequest::carryOut(CastPermissionEffects effects, const QString& name, const QString& category)
{
    using Effect = CastPermissionEffect;
    HomeManger& home = HomeManger::shared();
    if (effects.testFlag(Effect::clearCloseWait)) {
        home.timeoutTimer.reset();
        LC_LOG_DEBUG("[Category] {} get close needWaitClose = false", naming_.name);
        home.needWaitClose = false;
    }
    if (effects.testFlag(Effect::sendRequest))
        host_.sendCastRequest();
    if (effects.testFlag(Effect::showWaitSheet)) {
        MainQueue::async(this, [this, name] {
            // The moderator's answer came in while the sheet waited for its turn (or before the feedback):
            // nothing would ever end the sheet, so it is not shown.
            if (!flow_.armed().testFlag(CastAnswer::approve)) {
                LC_LOG_INFO("[CastPermissionRequest] the moderator already answered; no waiting sheet for {}",
                            name.toStdString());
                return;
            }
            host_.setMainToolbarEnabled(false);
            auto* sheet = new WaitPermissionSheet;
            waitPermissionSheet_ = sheet;
            sheet->setAdminName(text("WaitCastPermissionName").arg(name));
            LC_LOG_INFO("[CastPermissionRequest] the waiting sheet names {}", name.toStdString());
            sheet->setRequestType(RequestType::cast);
            sheet->cancelRequest = [this] { host_.sendCastRequestCancel(); };
            host_.presentCastSheet(sheet);
        });
    }
    if (effects.testFlag(Effect::showForbidAlert))
        showAlert(text(category == QLatin1String("video") ? "VideoQuantityLimitName" : "CastQuantityLimitName"),
                  RequestType::alert, true);
    if (effects.testFlag(Effect::postStopScreenMirror))
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kStopScreenMirror));
    if (effects.testFlag(Effect::showDenyAlert))
        showAlert(text("CastRequestDenyName"), RequestType::alert, true);
    if (effects.testFlag(Effect::showContentFailedAlert))
        showAlert(text("MediaContentFailedName"), RequestType::alert, true);
    if (effects.testFlag(Effect::startCast))
        MainQueue::async(this, [this] { host_.startCast(); });
    if (effects.testFlag(Effect::closeWindow))
        MainQueue::async(this, [this] { host_.closeCastWindow(); });
    if (effects.testFlag(Effect::postCloseAllAlertview))
        NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kCloseAllAlertview));
    if (effects.testFlag(Effect::showDoNotDisturbAlert)) {
        LC_LOG_INFO("[{}] Do not disturb enable", naming_.logTag);
        showAlert(text("DoNotDisturbRequestAlertDescription"), RequestType::doNotDisturb, false);
    }
}

void CastPermissionRequest::showAlert(const QString& description, RequestType request, bool disablesToolbar)
{
    MainQueue::async(this, [this, description, request, disablesToolbar] {
        if (disablesToolbar)
            host_.setMainToolbarEnabled(false);
        auto* sheet = new AlertSheet;
        sheet->alertTitleText()->setPlainText(QString());
        sheet->setDescription(description);
        sheet->setAlertType(AlertType::alert);
        sheet->setRequestType(request);
        sheet->setFixedSize(AlertSheet::kWidth, castSheetHeight(description));
        host_.presentCastSheet(sheet);
    });
}

bool CastPermissionRequest::closesWindow(RequestType request, ConfirmType confirm)
{
    switch (request) {
    case RequestType::alert:
        return confirm != ConfirmType::close;
    case RequestType::clearAnnotation:
        return false;
    default:
        return true;
    }
}

} // namespace lc
