#pragma once

// One tile of the allow-list editor: the add tile, or an application of the list.

#include <QPixmap>
#include <QString>

#include <optional>
#include <variant>

namespace lc {

struct AllowAppInfo {
    QString name;
    QString bundleID;
    std::optional<QPixmap> icon;
    // False for an id no installed application answers to (it stays on the list, shown as such).
    bool isAvailable = true;
};

struct AllowListAddButton {};

using AllowListItem = std::variant<AllowAppInfo, AllowListAddButton>;

} // namespace lc
