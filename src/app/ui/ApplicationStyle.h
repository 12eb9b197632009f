#pragma once

// The application's widget style: the platform's own, except for the few standard icons whose files Qt
// would read by guessing their format. A guess makes Qt load every image-format plugin it has (and their
// libraries) to ask each of them; the menu bar asks for its extension button's icon as it is made, before
// the first window. Those icons are read here as the PNG files they are.

#include <QProxyStyle>

namespace lc {

class ApplicationStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Menus and the standard dialogs (file dialogs, message boxes) in the application's dark colours: a palette
// for those classes alone, so that nothing else changes. Called once at start-up.
void installDarkStandardWidgets();

} // namespace lc
