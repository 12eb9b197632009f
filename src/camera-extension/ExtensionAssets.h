#pragma once

// Pictures that ship inside the extension itself (not the application's resources).

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace lc {

// The named picture, or nothing when the extension has no such asset.
std::optional<QImage> namedImage(const QString& name);

using NamedImageLoader = std::function<std::optional<QImage>(const QString& name)>;

} // namespace lc
