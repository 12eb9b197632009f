#include "app/ui/PageParts.h"

#include "app/core/ImageAsset.h"
#include "app/ui/PageScroller.h"
#include "app/ui/Palette.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace lc {

void fillWithPageBackground(QWidget* page)
{
    page->setAutoFillBackground(true);
    QPalette colors = page->palette();
    colors.setColor(QPalette::Window, Palette::windowBackground());
    page->setPalette(colors);
}

QLabel* makeCaption(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }")
                             .arg(Palette::windowBackground().name(), color.name(QColor::HexArgb)));
    return label;
}

void applyIconButtonStyle(QAbstractButton* button)
{
    button->setStyleSheet(QStringLiteral("QPushButton, QPushButton:checked { background: transparent; border: none; "
                                         "border-radius: 6px; padding: 0; }"
                                         "QPushButton:hover { background: rgba(255,255,255,0.12); }"
                                         "QPushButton:pressed { background: rgba(255,255,255,0.24); }"
                                         "QPushButton:focus { border: 2px solid %1; }")
                              .arg(Palette::accentCyan().name()));
}

QPushButton* makeIconButton(const QString& image, QSize size, QSize iconSize, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFixedSize(size);
    if (!image.isEmpty())
        button->setIcon(QIcon(ImageAsset::pixmap(image, iconSize)));
    button->setIconSize(iconSize);
    button->setFlat(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    applyIconButtonStyle(button);
    return button;
}

QString rowListStyle(const QString& selector, const QColor& background, const QColor& border, bool focusRing)
{
    QString style = QStringLiteral("%1 { background: %2; border: 1px solid %3; }")
                        .arg(selector, background.name(), border.name(QColor::HexArgb));
    if (focusRing)
        style += QStringLiteral("%1:focus { border: 1px solid %2; }").arg(selector, Palette::accentCyan().name());
    return style + darkScrollBarStyle();
}

} // namespace lc
