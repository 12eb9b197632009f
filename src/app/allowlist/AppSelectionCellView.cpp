#include "app/allowlist/AppSelectionCellView.h"

#include "app/allowlist/AllowListAddCell.h"
#include "app/core/ImageAsset.h"

#include <QLabel>

namespace lc {

AppSelectionCellView::AppSelectionCellView(QWidget* parent) : QWidget(parent)
{
    setupUI();
}

void AppSelectionCellView::setupUI()
{
    setAttribute(Qt::WA_TransparentForMouseEvents); // the row reacts, not its parts
    constexpr int kRowHeight = 52;
    checkboxView_ = new QLabel(this);
    checkboxView_->setGeometry(30, (kRowHeight - 24) / 2, 24, 24);
    iconView_ = new QLabel(this);
    iconView_->setGeometry(30 + 24 + 8, (kRowHeight - 32) / 2, 32, 32);
    nameLabel_ = new QLabel(this);
    nameLabel_->setFont(allowListFont(12));
    nameLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    nameLabel_->setWordWrap(true);
    const int nameHeight = nameLabel_->fontMetrics().lineSpacing() * 2 + 2;
    nameLabel_->setGeometry(iconView_->geometry().right() + 1 + 8, (kRowHeight - nameHeight) / 2, 184, nameHeight);
    nameLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void AppSelectionCellView::configure(const QString& name, const QPixmap& icon, bool isSelected)
{
    selected_ = isSelected;
    iconView_->setPixmap(icon.isNull() ? QPixmap() : icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // Two lines at most: a longer name ends in an ellipsis.
    const QFontMetrics metrics = nameLabel_->fontMetrics();
    QString text = name;
    if (metrics.boundingRect(QRect(0, 0, 184, 10000), Qt::TextWordWrap, name).height() > nameLabel_->height())
        text = metrics.elidedText(name, Qt::ElideRight, 184 * 2 - metrics.averageCharWidth() * 4);
    nameLabel_->setText(text);
    checkboxView_->setPixmap(ImageAsset::pixmap(isSelected ? QStringLiteral("check_box_checked") : QStringLiteral("check_box_uncheck"),
                                                QSize(24, 24)));
}

} // namespace lc
