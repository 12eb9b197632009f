#include "app/ui/WaitPermissionSheet.h"

#include "app/core/Localization.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/PaddingButton.h"
#include "app/ui/Palette.h"
#include "app/ui/SheetTextView.h"
#include "app/ui/TextMeasure.h"

#include <QPainter>
#include <QTextEdit>

namespace lc {

namespace {

constexpr int kLeading = 30;
constexpr int kTitleTop = 32;
constexpr int kTitleHeight = 16;
constexpr int kTextGap = 3;
constexpr int kButtonGap = 24;
constexpr int kButtonHeight = 24;
constexpr int kButtonTrailing = 20;
constexpr double kButtonCornerRadius = 12;

} // namespace

int castSheetHeight(const QString& text)
{
    return measureTextHeight(text, AlertSheet::kDescriptionWidth) + AlertSheet::kBaseHeight;
}

WaitPermissionSheet::WaitPermissionSheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Localization::localized(QStringLiteral("WaitPermissionWindowTitle")));
}

QTextEdit* WaitPermissionSheet::adminNameText()
{
    if (!adminNameText_) {
        adminNameText_ = makeSheetTextView(this, Palette::textPrimary());
        applySheetTextLayout(*adminNameText_->document());
    }
    return adminNameText_;
}

PaddingButton* WaitPermissionSheet::cancelButton()
{
    if (!cancelButton_) {
        cancelButton_ = new PaddingButton(Localization::localized(QStringLiteral("CancelButtonTitle")), this);
        applyOutlineStyle(cancelButton_, Palette::panelBackground(), Qt::white, kButtonCornerRadius);
        cancelButton_->setAutoDefault(true);
        connect(cancelButton_, &QPushButton::clicked, this, [this] { withdraw(); });
    }
    return cancelButton_;
}

void WaitPermissionSheet::setAdminName(const QString& text)
{
    adminNameText()->setPlainText(text);
    applySheetTextLayout(*adminNameText()->document());
    textHeight_ = measureTextHeight(text, AlertSheet::kDescriptionWidth);
    setFixedSize(AlertSheet::kWidth, textHeight_ + AlertSheet::kBaseHeight);
}

void WaitPermissionSheet::withdraw()
{
    if (ended_)
        return;
    // A cast's window closes on "castRequestCancel"; a host transfer's page only hears the board.
    if (requestType_ == RequestType::cast || requestType_ == RequestType::hostControl) {
        if (cancelRequest)
            cancelRequest();
    }
    if (requestType_ == RequestType::cast)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kCastRequestCancel));
    dismissSelf();
}

void WaitPermissionSheet::closeCastRequestView()
{
    // The home window withdraws a cast that has not started; a host transfer is not its to withdraw.
    if (requestType_ == RequestType::cast)
        withdraw();
    else
        dismissSelf();
}

void WaitPermissionSheet::dismissSelf()
{
    if (ended_)
        return;
    ended_ = true;
    observations_.clear();
    done(QDialog::Rejected);
}

void WaitPermissionSheet::showEvent(QShowEvent* event)
{
    if (!observing_) {
        observing_ = true;
        // The board's answer ends the wait, whichever request it answers.
        for (const char* name : {"hostControllerApprove", "hostControllerDeny", "hostControllerForbid",
                                 "castRequestApprove", "castRequestDeny"})
            observations_.add(QString::fromLatin1(name), [this](const Notification&) { dismissSelf(); });
        observations_.add(QString::fromLatin1(kCloseCastRequestView), [this](const Notification&) { closeCastRequestView(); });
        adminNameText()->show();
        cancelButton()->show();
        cancelButton()->setFocus();
        layoutViews();
    }
    QDialog::showEvent(event);
}

void WaitPermissionSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutViews();
}

void WaitPermissionSheet::layoutViews()
{
    if (!adminNameText_ || !cancelButton_)
        return;
    const int textTop = kTitleTop + kTitleHeight + kTextGap;
    adminNameText_->setGeometry(kLeading, textTop, AlertSheet::kDescriptionWidth, textHeight_);
    const QSize button = cancelButton_->sizeHint();
    cancelButton_->setGeometry(width() - kButtonTrailing - button.width(), textTop + textHeight_ + kButtonGap,
                               button.width(), kButtonHeight);
}

void WaitPermissionSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::panelBackground());
    QFont font = sheetTextFont();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(kLeading, kTitleTop, AlertSheet::kDescriptionWidth, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     windowTitle());
}

void WaitPermissionSheet::reject()
{
    withdraw();
}

} // namespace lc
