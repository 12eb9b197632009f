#pragma once

// The borderless picture buttons of the cast's floating bars: the picture scales with the button
// (drawn from the SVG at the screen's pixel ratio), a toggle shows its selected picture while on, and
// a thin cyan ring shows which button has the keyboard focus.

#include <QSize>
#include <QString>

#include <optional>

class QPushButton;
class QWidget;

namespace lc {

QPushButton* makeImageButton(QWidget* parent, const QString& imageName,
                             const std::optional<QString>& selectedImageName = std::nullopt);
void setImageButtonPicture(QPushButton* button, const QString& imageName,
                           const std::optional<QString>& selectedImageName = std::nullopt);
// A plain picture button of a fixed size, named for screen readers and tooltips.
QPushButton* makeNamedImageButton(QWidget* parent, const QString& imageName, const QString& accessibleName, QSize size);
// The picture a button shows now (its selected one while a toggle is on).
QString imageButtonPicture(const QPushButton* button);

} // namespace lc
