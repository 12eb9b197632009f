#include "app/ui/ApplicationStyle.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>

namespace lc {

QIcon ApplicationStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton) {
        const bool rightToLeft = widget ? widget->isRightToLeft() : QGuiApplication::isRightToLeft();
        const QString name = QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-%1%2.png");
        QIcon drawn;
        for (const int size : {8, 16, 32}) {
            QImageReader reader(name.arg(rightToLeft ? QStringLiteral("rtl-") : QString()).arg(size), "png");
            reader.setAutoDetectImageFormat(false);
            const QImage image = reader.read();
            if (!image.isNull())
                drawn.addPixmap(QPixmap::fromImage(image));
        }
        // Qt's own files, so present; should a later Qt move them, the platform style answers as before.
        if (!drawn.isNull())
            return drawn;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace lc
