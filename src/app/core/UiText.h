#pragma once

// The texts and pictures the core windows show, by localization key and image name.

#include <QPixmap>
#include <QString>

namespace lc {

QString localizedString(const QString& key);
QPixmap imageNamed(const QString& name);

} // namespace lc
