#include "app/sharedmedia/ShareMediaView.h"

#include "app/core/Localization.h"
#include "app/sharedmedia/ShareMediaTableView.h"
#include "app/ui/ButtonStyles.h"
#include "app/ui/Palette.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace lc {

ShareMediaView::ShareMediaView(QWidget* parent)
    : QWidget(parent),
      downloadButton_(new QPushButton(this)),
      mediaListTableView_(new ShareMediaTableView(this)),
      emptyLabel_(new QLabel(this))
{
    downloadButton_->setObjectName(QStringLiteral("shareMediaDownloadButton"));
    downloadButton_->setText(Localization::localized(QStringLiteral("ShareMediaDownloadButtonTitle")));
    applyWhiteOutlineStyle(downloadButton_, colorWithHex(u"3f446d"));
    downloadButton_->setFocusPolicy(Qt::StrongFocus);
    downloadButton_->setCursor(Qt::PointingHandCursor);
    connect(downloadButton_, &QPushButton::clicked, this, [this] { didDownloadClick(); });

    mediaListTableView_->setObjectName(QStringLiteral("mediaListTableView"));

    emptyLabel_->setText(Localization::localized(QStringLiteral("ShareMediaEmptyLabelTitle")));
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setTextFormat(Qt::PlainText);
    QFont font = emptyLabel_->font();
    font.setPixelSize(14);
    emptyLabel_->setFont(font);
    emptyLabel_->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }")
                                   .arg(colorWithHex(u"ffffff", 0.54).name(QColor::HexArgb)));
    emptyLabel_->hide();
    setTabOrder(mediaListTableView_, downloadButton_);
}

void ShareMediaView::didDownloadClick()
{
    if (delegate_)
        delegate_->didDownloadClick();
}

void ShareMediaView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::windowBackground());
}

void ShareMediaView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mediaListTableView_->setGeometry(0, 0, width(), std::min(kListHeight, height() - kButtonHeight - 2 * kButtonBottom));
    downloadButton_->setGeometry((width() - kButtonWidth) / 2, height() - kButtonBottom - kButtonHeight, kButtonWidth, kButtonHeight);
    const int labelHeight = std::max(16, emptyLabel_->sizeHint().height());
    emptyLabel_->setGeometry((width() - kEmptyLabelWidth) / 2, (height() - labelHeight) / 2, kEmptyLabelWidth, labelHeight);
}

} // namespace lc
