#pragma once

// Pictures of the user interface, addressed by asset name ("refresh_hover") and built into the
// application as ":/images/<name>.svg" or ":/images/<name>.png".

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace lc {

class ImageAsset {
public:
    // The resource path of the asset (SVG preferred), or the empty text when there is none.
    static QString path(const QString& name);
    // The picture at `size`, or at its natural size when `size` is empty. A null image, with a
    // warning, when the asset is missing or unreadable.
    static QImage image(const QString& name, const QSize& size = {});
    // The size the picture has when drawn without a size, read without drawing it: an SVG's outermost
    // width and height; a picture whose size cannot be read so is drawn to measure it. Empty when the
    // asset is missing or unreadable.
    static QSize naturalSize(const QString& name);
    // Needs a QGuiApplication. `size` is in screen-independent pixels; on a screen of scale 2 the
    // picture has twice the pixels (and says so in its device pixel ratio).
    static QPixmap pixmap(const QString& name, const QSize& size = {});
};

} // namespace lc
