#include "app/core/JsonRecordReader.h"

#include "app/core/BoardText.h"

#include <algorithm>
#include <type_traits>

namespace lc {

JsonRecordReader::JsonRecordReader(const QJsonValue& element)
{
    if (element.isObject())
        object_ = element.toObject();
    else
        fail(QStringLiteral("typeMismatch: the element is not an object"));
}

QJsonValue jsonMember(const QJsonObject& object, QAnyStringView key)
{
    return key.visit([&](auto view) {
        if constexpr (std::is_same_v<decltype(view), QUtf8StringView>) {
            // UTF-8 and Latin-1 spell ASCII alike.
            if (std::all_of(view.begin(), view.end(), [](auto c) { return uchar(c) < 0x80; }))
                return object.value(QLatin1StringView(view.data(), view.size()));
            return object.value(view.toString());
        } else {
            return object.value(view);
        }
    });
}

std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() falls back to its default for fractions and out-of-range numbers; two defaults tell.
    const qint64 first = value.toInteger(0);
    const qint64 second = value.toInteger(1);
    if (first != second)
        return std::nullopt;
    return first;
}

std::optional<QJsonValue> JsonRecordReader::fetch(QAnyStringView key, QJsonValue::Type expected,
                                                  const char* typeName, bool required)
{
    if (failed())
        return std::nullopt;
    const QJsonValue value = jsonMember(object_, key);
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(QStringLiteral("%1: \"%2\"").arg(value.isNull() ? "valueNotFound" : "keyNotFound", key.toString()));
        return std::nullopt;
    }
    if (value.type() != expected) {
        fail(QStringLiteral("typeMismatch: \"%1\" is not a %2").arg(key.toString(), QLatin1String(typeName)));
        return std::nullopt;
    }
    return value;
}

std::optional<QString> JsonRecordReader::optionalString(QAnyStringView key)
{
    const auto value = fetch(key, QJsonValue::String, "string", false);
    return value ? std::optional(value->toString()) : std::nullopt;
}

std::optional<QString> JsonRecordReader::optionalShownString(QAnyStringView key)
{
    const std::optional<QString> text = optionalString(key);
    return text ? std::optional(boardText(*text)) : std::nullopt;
}

std::optional<bool> JsonRecordReader::optionalBool(QAnyStringView key)
{
    const auto value = fetch(key, QJsonValue::Bool, "boolean", false);
    return value ? std::optional(value->toBool()) : std::nullopt;
}

std::optional<qint64> JsonRecordReader::optionalInteger(QAnyStringView key)
{
    const auto value = fetch(key, QJsonValue::Double, "number", false);
    if (!value)
        return std::nullopt;
    const auto integer = jsonInteger(*value);
    if (!integer)
        fail(QStringLiteral("typeMismatch: \"%1\" is not a 64-bit integer").arg(key.toString()));
    return integer;
}

bool JsonRecordReader::requiredBool(QAnyStringView key)
{
    const auto value = fetch(key, QJsonValue::Bool, "boolean", true);
    return value && value->toBool();
}

qint64 JsonRecordReader::requiredInteger(QAnyStringView key)
{
    const auto value = fetch(key, QJsonValue::Double, "number", true);
    if (!value)
        return 0;
    const auto integer = jsonInteger(*value);
    if (!integer)
        fail(QStringLiteral("typeMismatch: \"%1\" is not a 64-bit integer").arg(key.toString()));
    return integer.value_or(0);
}

void JsonRecordReader::fail(const QString& description)
{
    if (!failed())
        error_ = description;
}

} // namespace lc
