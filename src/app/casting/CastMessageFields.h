#pragma once

// Typed reads of the fields of a board message during a cast: a field of another type reads as absent,
// so a malformed message is dropped instead of acting on a made-up value.

#include <QVariantMap>

#include <cmath>
#include <cstdint>
#include <optional>

namespace lc::castfields {

inline std::optional<QString> string(const QVariantMap& message, const char* key)
{
    const QVariant value = message.value(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

inline std::optional<double> number(const QVariantMap& message, const char* key)
{
    const QVariant value = message.value(QString::fromLatin1(key));
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const double n = value.toDouble();
        return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A whole number that fits 32 bits.
inline std::optional<int> integer(const QVariantMap& message, const char* key)
{
    const std::optional<double> n = number(message, key);
    if (!n || std::trunc(*n) != *n || *n < INT32_MIN || *n > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(*n);
}

} // namespace lc::castfields
