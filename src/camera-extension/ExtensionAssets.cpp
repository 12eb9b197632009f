#include "camera-extension/ExtensionAssets.h"

#include <QFile>

static void initExtensionAssets()
{
    // The resources live in a static library; they are registered on first use.
    Q_INIT_RESOURCE(lc_camera_extension_assets);
}

namespace lc {

std::optional<QImage> namedImage(const QString& name)
{
    static const bool registered = [] {
        initExtensionAssets();
        return true;
    }();
    (void)registered;
    const QString path = QStringLiteral(":/camera-extension/") + name + QStringLiteral(".png");
    if (!QFile::exists(path))
        return std::nullopt;
    QImage image(path);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace lc
