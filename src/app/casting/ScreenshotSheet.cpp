#include "app/casting/ScreenshotSheet.h"

#include "app/core/Localization.h"
#include "app/ui/ButtonStyles.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>

namespace lc {

namespace {

const QColor kBackground(0x3f, 0x44, 0x6d);
constexpr QRect kPreviewFrame{26, 16, 254, 143};
constexpr int kButtonTop = 16 + 143 + 24;
constexpr QRect kCancelFrame{137, kButtonTop, 78, 24};
constexpr QRect kConfirmFrame{228, kButtonTop, 52, 24};

QPushButton* makeButton(QWidget* parent, const char* titleKey, QRect frame)
{
    auto* button = new QPushButton(Localization::localized(QString::fromLatin1(titleKey)), parent);
    applyOutlineStyle(button, kBackground, Qt::white, 12.0);
    // A translation longer than the frame grows the button leftwards, never past the picture's edge.
    const int width = std::max(frame.width(), fittedButtonWidth(button, frame.width()));
    button->setGeometry(frame.right() + 1 - width, frame.y(), width, frame.height());
    return button;
}

} // namespace

ScreenshotSheet::ScreenshotSheet(QString imagePath, QWidget* parent)
    : QDialog(parent),
      imagePath_(std::move(imagePath)),
      previewImage_(new QLabel(this)),
      cancelButton_(makeButton(this, "CancelScreenshotButtonTitle", kCancelFrame)),
      confirmButton_(makeButton(this, "ConfirmScreenshotButtonTitle", kConfirmFrame))
{
    setObjectName(QStringLiteral("ScreenshotSheet"));
    setFixedSize(kSize);
    previewImage_->setObjectName(QStringLiteral("previewImage"));
    previewImage_->setGeometry(kPreviewFrame);
    previewImage_->setAlignment(Qt::AlignCenter);
    const QPixmap picture(imagePath_);
    if (!picture.isNull())
        previewImage_->setPixmap(picture.scaled(kPreviewFrame.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    confirmButton_->setDefault(true);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { didCancelClick(); });
    connect(confirmButton_, &QPushButton::clicked, this, [this] { didConfirmClick(); });
    setTabOrder(cancelButton_, confirmButton_);
    confirmButton_->setFocus();
}

void ScreenshotSheet::didCancelClick()
{
    isConfirm_ = false;
    done(QDialog::Rejected);
}

void ScreenshotSheet::didConfirmClick()
{
    isConfirm_ = true;
    done(QDialog::Accepted);
}

void ScreenshotSheet::reject()
{
    didCancelClick();
}

void ScreenshotSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}

} // namespace lc
