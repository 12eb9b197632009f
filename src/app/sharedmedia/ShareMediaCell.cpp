#include "app/sharedmedia/ShareMediaCell.h"

#include "app/core/ImageAsset.h"
#include "app/core/Localization.h"
#include "app/sharedmedia/AspectFillImageView.h"
#include "app/ui/Palette.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace lc {

namespace {

constexpr int kMargin = 16;
constexpr int kCheckBoxSize = 24;
constexpr int kIconSize = 52;
constexpr int kTrailing = 56;
constexpr int kStatusIconSize = 12;
constexpr int kProgressHeight = 6;
constexpr int kProgressSteps = 1000;

QLabel* makeText(QWidget* parent, const QColor& color, int pixelSize)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }").arg(color.name(QColor::HexArgb)));
    return label;
}

QLabel* makeImage(QWidget* parent)
{
    auto* image = new QLabel(parent);
    image->setScaledContents(false);
    image->setAlignment(Qt::AlignCenter);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    return image;
}

} // namespace

ShareMediaCell::ShareMediaCell(QWidget* parent)
    : QWidget(parent),
      checkBoxButton_(new QPushButton(this)),
      bgImage_(makeImage(this)),
      previewImage_(new AspectFillImageView(this)),
      videoImage_(makeImage(this)),
      fileNameText_(makeText(this, Palette::textPrimary(), 13)),
      fileDescriptionText_(makeText(this, colorWithHex(u"ffffff", 0.6), 11)),
      downloadStatusImage_(makeImage(this)),
      downloadStatusText_(makeText(this, Palette::textPrimary(), 11)),
      progressIndicator_(new QProgressBar(this)),
      actionButton_(new QPushButton(this))
{
    setObjectName(QString::fromLatin1(kReuseIdentifier));
    setFixedHeight(kHeight);
    QIcon checkBox;
    const QSize box(kCheckBoxSize, kCheckBoxSize);
    checkBox.addPixmap(ImageAsset::pixmap(QStringLiteral("checkBox_default"), box), QIcon::Normal, QIcon::Off);
    checkBox.addPixmap(ImageAsset::pixmap(QStringLiteral("checkBox_checked"), box), QIcon::Normal, QIcon::On);
    checkBox.addPixmap(ImageAsset::pixmap(QStringLiteral("checkBox_default_disable"), box), QIcon::Disabled, QIcon::Off);
    checkBox.addPixmap(ImageAsset::pixmap(QStringLiteral("checkBox_checked_disable"), box), QIcon::Disabled, QIcon::On);
    checkBoxButton_->setIcon(checkBox);
    checkBoxButton_->setIconSize(box);
    checkBoxButton_->setCheckable(true);
    checkBoxButton_->setFlat(true);
    // The list moves between rows with the arrow keys and toggles with Space: the rows' own buttons take
    // no focus of their own.
    checkBoxButton_->setFocusPolicy(Qt::NoFocus);
    checkBoxButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    checkBoxButton_->setAccessibleName(QString());
    connect(checkBoxButton_, &QPushButton::clicked, this, [this] { didCheckClick(); });

    videoImage_->setPixmap(ImageAsset::pixmap(QStringLiteral("video"), QSize(kIconSize, kIconSize)));
    videoImage_->hide();

    progressIndicator_->setRange(0, kProgressSteps);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(colorWithHex(u"ffffff", 0.22).name(QColor::HexArgb), Palette::penBlue().name()));

    actionButton_->setFlat(true);
    actionButton_->setFocusPolicy(Qt::NoFocus);
    actionButton_->setIconSize(QSize(kCheckBoxSize, kCheckBoxSize));
    actionButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("cancel"), QSize(kCheckBoxSize, kCheckBoxSize))));
    actionButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    actionButton_->setCursor(Qt::PointingHandCursor);
    connect(actionButton_, &QPushButton::clicked, this, [this] { didActionClick(); });
    showNormalUI();
}

void ShareMediaCell::setFileTypeIcon(const QString& imageName, bool isVideo)
{
    bgImage_->setPixmap(ImageAsset::pixmap(imageName, QSize(kIconSize, kIconSize)));
    videoImage_->setVisible(isVideo);
}

void ShareMediaCell::setTexts(const QString& fileName, const QString& description)
{
    fileName_ = fileName;
    description_ = description;
    fileNameText_->setToolTip(fileName);
    elideTexts();
}

void ShareMediaCell::elideTexts()
{
    // Long names lose their middle, so that both the start and the end of a name stay readable.
    fileNameText_->setText(fileNameText_->fontMetrics().elidedText(fileName_, Qt::ElideMiddle, fileNameText_->width()));
    fileDescriptionText_->setText(
        fileDescriptionText_->fontMetrics().elidedText(description_, Qt::ElideRight, fileDescriptionText_->width()));
}

void ShareMediaCell::showNormalUI()
{
    LC_LOG_DEBUG("[ShareMediaCell] showNormalUI");
    progressIndicator_->hide();
    downloadStatusImage_->hide();
    downloadStatusText_->hide();
    actionButton_->hide();
}

void ShareMediaCell::showDownloadingUI()
{
    LC_LOG_DEBUG("[ShareMediaCell] showDownloadingUI");
    progressIndicator_->show();
    downloadStatusImage_->hide();
    downloadStatusText_->hide();
    actionButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("cancel"), QSize(kCheckBoxSize, kCheckBoxSize))));
    actionButton_->setToolTip(Localization::localized(QStringLiteral("ShareMediaCancelButtonTitle")));
    actionButton_->show();
}

void ShareMediaCell::showCompletedUI()
{
    LC_LOG_DEBUG("[ShareMediaCell] showCompletedUI");
    progressIndicator_->hide();
    setStatus("completed", "ShareMediaDownloaded", colorWithHex(u"4CCF61"));
    actionButton_->setIcon(QIcon(ImageAsset::pixmap(QStringLiteral("preview"), QSize(kCheckBoxSize, kCheckBoxSize))));
    actionButton_->setToolTip(Localization::localized(QStringLiteral("ShareMediaRevealButtonTitle")));
    actionButton_->show();
}

void ShareMediaCell::showFailedUI()
{
    LC_LOG_DEBUG("[ShareMediaCell] showFailedUI");
    progressIndicator_->hide();
    setStatus("failed", "ShareMediaFailed", colorWithHex(u"#FA6D6D"));
    actionButton_->hide();
}

void ShareMediaCell::showCancelledUI()
{
    LC_LOG_DEBUG("[ShareMediaCell] showCancelledUI");
    progressIndicator_->hide();
    setStatus("failed", "ShareMediaCanceled", colorWithHex(u"#FA6D6D"));
    actionButton_->hide();
}

void ShareMediaCell::setStatus(const char* imageName, const char* textKey, const QColor& color)
{
    downloadStatusImage_->setPixmap(
        ImageAsset::pixmap(QString::fromLatin1(imageName), QSize(kStatusIconSize, kStatusIconSize)));
    downloadStatusImage_->show();
    downloadStatusText_->setText(Localization::localized(QString::fromLatin1(textKey)));
    downloadStatusText_->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }").arg(color.name()));
    downloadStatusText_->show();
}

void ShareMediaCell::updateProgress(double fraction)
{
    LC_LOG_DEBUG("[ShareMediaCell] updateProgress {} {:f}", media && media->fileName ? *media->fileName : QString(), fraction);
    MainQueue::async(this, [this, fraction] {
        progressIndicator_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kProgressSteps));
    });
}

void ShareMediaCell::didCheckClick()
{
    if (onCheckChanged)
        onCheckChanged(checkBoxButton_->isChecked());
}

void ShareMediaCell::didActionClick()
{
    LC_LOG_DEBUG("[ShareMediaCell] didActionClick");
    if (onActionTapped)
        onActionTapped();
}

void ShareMediaCell::setKeyboardCurrent(bool current)
{
    if (keyboardCurrent_ == current)
        return;
    keyboardCurrent_ = current;
    update();
}

void ShareMediaCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    checkBoxButton_->setGeometry(kMargin, (h - kCheckBoxSize) / 2, kCheckBoxSize, kCheckBoxSize);
    const int iconX = kMargin + kCheckBoxSize + kMargin;
    const QRect icon(iconX, (h - kIconSize) / 2, kIconSize, kIconSize);
    bgImage_->setGeometry(icon);
    previewImage_->setGeometry(icon);
    videoImage_->setGeometry(icon);
    const int textX = iconX + kIconSize + kMargin;
    const int textWidth = std::max(0, w - kTrailing - textX);
    fileNameText_->setGeometry(textX, 8, textWidth, 16);
    fileDescriptionText_->setGeometry(textX, 28, textWidth, 14);
    downloadStatusImage_->setGeometry(textX, 46 + 1, kStatusIconSize, kStatusIconSize);
    downloadStatusText_->setGeometry(textX + kStatusIconSize + 2, 46, std::max(0, textWidth - kStatusIconSize - 2), 14);
    progressIndicator_->setGeometry(textX, h - 7 - kProgressHeight, textWidth, kProgressHeight);
    actionButton_->setGeometry(w - kMargin - kCheckBoxSize, (h - kCheckBoxSize) / 2, kCheckBoxSize, kCheckBoxSize);
    elideTexts();
}

void ShareMediaCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::windowBackground());
    painter.fillRect(QRect(kMargin, height() - 1, width() - 2 * kMargin, 1), colorWithHex(u"ffffff", 0.1));
    if (keyboardCurrent_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::accentCyan(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 6, 6);
    }
}

} // namespace lc
