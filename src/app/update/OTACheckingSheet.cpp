#include "app/update/OTACheckingSheet.h"

#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/Palette.h"
#include "app/update/RotatingImageView.h"
#include "app/update/UpdateEnvironment.h"
#include "app/update/UpdateSheetLook.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QPointer>
#include <QTextEdit>

namespace lc {

OTACheckingSheet::OTACheckingSheet(QWidget* parent) : UpdateSheet(QStringLiteral("OTACheckingSheet"), parent)
{
    descriptionText_ =
        update::makeText(this, update::localized("OTACheckingTitle"), Palette::textPrimary(), Qt::AlignHCenter);
    loadingImage_ = new RotatingImageView(QStringLiteral("loading"), this);
    cancelButton_ = new PaddingButton(update::localized("CancelButtonTitle"), this);
    applyOutlineStyle(cancelButton_, Palette::panelBackground(), Qt::white, update::kButtonCornerRadius);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { didCancelClick(); });

    const auto close = [this](const Notification&) { closeAlertView(); };
    observations_.add(notifications::kCloseAlertview, close);
    observations_.add(notifications::kCloseAllAlertview, close);
}

QString OTACheckingSheet::descriptionPlainText() const
{
    return descriptionText_->toPlainText();
}

void OTACheckingSheet::startLoadingRotation()
{
    loadingImage_->startRotationAnimation();
}

void OTACheckingSheet::showEvent(QShowEvent* event)
{
    UpdateSheet::showEvent(event);
    timeoutTimer_.start(kTimeout, false, [this] { timeoutFired(); });
}

void OTACheckingSheet::timeoutFired()
{
    timeoutTimer_.stop();
    LC_LOG_INFO("[OTACheckingSheet] no answer from the update service within {} s", kTimeout.count() / 1000);
    // The alert is queued before the request is dropped, and shown in the same turn as the sheet goes:
    // the check's own outcome, which the dropped request lets it reach, always comes after it and
    // closes it.
    MainQueue::async([self = QPointer<OTACheckingSheet>(this)] {
        if (self)
            self->dismiss();
        UpdateEnvironment::shared().showAlert(QString(), update::localized("ServerTimeoutDescription"),
                                              AlertType::alert, RequestType::alert);
    });
    // Only the request in flight is dropped; the check still ends and may still show its outcome.
    if (QNetworkReply* request = HomeManger::shared().OTARequest.data())
        request->abort();
}

void OTACheckingSheet::didCancelClick()
{
    timeoutTimer_.stop();
    dismiss();
}

void OTACheckingSheet::closeAlertView()
{
    timeoutTimer_.stop();
    dismissOnNextTurn();
}

void OTACheckingSheet::reject()
{
    didCancelClick();
}

void OTACheckingSheet::layoutViews()
{
    const int textHeight = update::textHeight(descriptionText_, kDescriptionWidth);
    descriptionText_->setGeometry((width() - kDescriptionWidth) / 2, 30, kDescriptionWidth, textHeight);
    loadingImage_->setGeometry((width() - 30) / 2, descriptionText_->geometry().bottom() + 1 + 25, 30, 30);
    const QSize button(cancelButton_->sizeHint().width(), 24);
    cancelButton_->setGeometry((width() - button.width()) / 2, loadingImage_->geometry().bottom() + 1 + 24,
                               button.width(), button.height());
}

} // namespace lc
