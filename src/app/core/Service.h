#pragma once

// One board found on the network (broadcast replies and Bonjour).

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace lc {

struct Service {
    // The board's name followed by its pair code in brackets: "Room 5 (A1234567B)".
    std::optional<QString> name;
    // The board's address; the key of the board list.
    std::optional<QString> ip;
    // The board's own id; favourites are kept by it.
    std::optional<QString> uid;

    bool operator==(const Service&) const = default;

    // From {"name", "ip", "uid"}: a missing key or null leaves the field absent; any other type fails.
    static std::optional<Service> decode(const QJsonValue& value, QString* error = nullptr);
};

// Board-list order, stable: favourites first, then by name (localized, case-insensitive).
void sortServicesByFavorite(QList<Service>& services);

} // namespace lc
