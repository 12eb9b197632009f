#include "app/update/OTASheet.h"

#include "app/core/AppNotifications.h"
#include "app/core/HomeManger.h"
#include "app/core/SettingsKeys.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/Palette.h"
#include "app/ui/TextMeasure.h"
#include "app/update/UpdateEnvironment.h"
#include "app/update/UpdateSheetLook.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QCheckBox>
#include <QPointer>
#include <QTextEdit>

namespace lc {

namespace {

constexpr const char* kCheckBoxStyle =
    "QCheckBox { background: transparent; }"
    "QCheckBox::indicator { width: 8px; height: 8px; border: 1px solid white; border-radius: 2px; background: #3f446d; }"
    "QCheckBox::indicator:checked { background: #25ffff; border-color: #25ffff; }"
    "QCheckBox:focus { border: 1px solid #25ffff; border-radius: 3px; }";

} // namespace

OTASheet::OTASheet(QWidget* parent) : UpdateSheet(QStringLiteral("OTASheet"), parent)
{
    descriptionText_ = update::makeText(this, QString(), Palette::textPrimary(), Qt::AlignLeft);
    checkBox_ = new QCheckBox(this);
    checkBox_->setStyleSheet(QString::fromLatin1(kCheckBoxStyle));
    connect(checkBox_, &QCheckBox::toggled, this, [this] { checkboxToggled(); });
    checkBoxDescriptionText_ =
        update::makeText(this, update::localized("SkipOTADescription"), Palette::textPrimary(), Qt::AlignLeft);
    cancelButton_ = new PaddingButton(update::localized("LeaveButtonTitle"), this);
    applyOutlineStyle(cancelButton_, Palette::panelBackground(), Qt::white, update::kButtonCornerRadius);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { didCancelClick(); });
    confirmButton_ = new PaddingButton(update::localized("UpdateButtonTitle"), this);
    applyOutlineStyle(confirmButton_, Palette::teal(), Palette::teal(), update::kButtonCornerRadius);
    setTitleColor(confirmButton_, Qt::white);
    connect(confirmButton_, &QPushButton::clicked, this, [this] { didConfirmClick(); });
    // Read top to bottom: the skip box, Update (what Return does), Leave (what Escape does).
    cancelButton_->setAutoDefault(false);
    confirmButton_->setDefault(true);
    setTabOrder(checkBox_, confirmButton_);
    setTabOrder(confirmButton_, cancelButton_);

    const auto close = [this](const Notification&) { closeAlertView(); };
    observations_.add(notifications::kCloseAlertview, close);
    observations_.add(notifications::kCloseAllAlertview, close);
    observations_.add(notifications::kDismissAllAlertview, [this](const Notification&) { permissionFeedBack(); });
}

void OTASheet::setDescription(const AttributedText& text)
{
    text.applyTo(*descriptionText_->document());
    applySheetTextLayout(*descriptionText_->document());
    layoutViews();
}

QString OTASheet::descriptionPlainText() const
{
    return descriptionText_->toPlainText();
}

QString OTASheet::checkBoxLabelPlainText() const
{
    return checkBoxDescriptionText_->toPlainText();
}

void OTASheet::setCheckBoxHidden(bool hidden)
{
    checkBox_->setHidden(hidden);
    checkBoxDescriptionText_->setHidden(hidden);
}

void OTASheet::setConfirmButtonTopSpacing(int points)
{
    confirmButtonTopSpacing_ = points;
    layoutViews();
}

void OTASheet::checkboxToggled()
{
    HomeManger& home = HomeManger::shared();
    const qint64 skipped = checkBox_->isChecked() ? home.newVersion : 0;
    home.storage().set(QString::fromLatin1(settings::kSkipVersion), skipped);
    LC_LOG_INFO("[OTASheet] skipVersion = {}", skipped);
}

void OTASheet::didCancelClick()
{
    dismiss();
}

void OTASheet::didConfirmClick()
{
    dismiss();
    MainQueue::async([] { UpdateEnvironment::shared().showDownloadSheet(); });
}

void OTASheet::permissionFeedBack()
{
    dismissOnNextTurn();
}

void OTASheet::closeAlertView()
{
    dismissOnNextTurn();
}

void OTASheet::reject()
{
    didCancelClick();
}

void OTASheet::layoutViews()
{
    const int descriptionHeight = update::textHeight(descriptionText_, kDescriptionWidth);
    descriptionText_->setGeometry(30, 30, kDescriptionWidth, descriptionHeight);
    const int below = 30 + descriptionHeight;
    checkBox_->setGeometry(33, below + 14, 14, 14);
    checkBoxDescriptionText_->setGeometry(35 + 10 + 5, below + 14, kCheckBoxLabelWidth,
                                          update::textHeight(checkBoxDescriptionText_, kCheckBoxLabelWidth));
    confirmButton_->setGeometry(30, below + confirmButtonTopSpacing_, width() - 60, 24);
    cancelButton_->setGeometry(30, confirmButton_->geometry().bottom() + 1 + 10, width() - 60, 24);
}

} // namespace lc
