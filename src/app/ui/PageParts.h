#pragma once

// Pieces the pages of the main window (discovery, home, moderator) are made of: the page's background, a
// caption standing on it, an icon-only button with the kit's hover, press and focus looks, and the frame of
// a list of rows.

#include <QColor>
#include <QSize>
#include <QString>

class QAbstractButton;
class QLabel;
class QPushButton;
class QWidget;

namespace lc {

// The page fills its whole area with the window background.
void fillWithPageBackground(QWidget* page);

// A plain-text caption in `color` on the window background.
QLabel* makeCaption(const QString& text, const QColor& color, QWidget* parent);

// Icon only: transparent until the pointer rests on it or it is pressed, with the accent ring while it has
// the keyboard focus.
void applyIconButtonStyle(QAbstractButton* button);
// A flat, focusable button showing the picture `image` (none while empty) at `iconSize` in a button of `size`.
QPushButton* makeIconButton(const QString& image, QSize size, QSize iconSize, QWidget* parent = nullptr);

// The style sheet of a list of rows (a table or a scroll area, named by `selector`): its background, a
// one-pixel border in `border` and, when it takes the keyboard itself, the accent ring while it has the focus;
// the scroll bars in the dark pages' look.
QString rowListStyle(const QString& selector, const QColor& background, const QColor& border, bool focusRing);

} // namespace lc
