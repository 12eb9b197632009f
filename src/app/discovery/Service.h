#pragma once

// One board found on the network (broadcast replies and Bonjour).

#include <QString>

#include <optional>

namespace lc {

struct Service {
    std::optional<QString> name;
    std::optional<QString> ip;
    std::optional<QString> uid;

    bool operator==(const Service&) const = default;
};

} // namespace lc
