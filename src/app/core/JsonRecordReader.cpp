#include "app/core/JsonRecordReader.h"

#include "app/core/BoardText.h"

namespace lc {

JsonRecordReader::JsonRecordReader(const QJsonValue& element)
{
    if (element.isObject())
        object_ = element.toObject();
    else
        fail(QStringLiteral("typeMismatch: the element is not an object"));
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

std::optional<QJsonValue> JsonRecordReader::fetch(const QString& key, QJsonValue::Type expected,
                                                  const char* typeName, bool required)
{
    if (failed())
        return std::nullopt;
    const QJsonValue value = object_.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(QStringLiteral("%1: \"%2\"").arg(value.isNull() ? "valueNotFound" : "keyNotFound", key));
        return std::nullopt;
    }
    if (value.type() != expected) {
        fail(QStringLiteral("typeMismatch: \"%1\" is not a %2").arg(key, QLatin1String(typeName)));
        return std::nullopt;
    }
    return value;
}

std::optional<QString> JsonRecordReader::optionalString(const QString& key)
{
    const auto value = fetch(key, QJsonValue::String, "string", false);
    return value ? std::optional(value->toString()) : std::nullopt;
}

std::optional<QString> JsonRecordReader::optionalShownString(const QString& key)
{
    const std::optional<QString> text = optionalString(key);
    return text ? std::optional(boardText(*text)) : std::nullopt;
}

std::optional<bool> JsonRecordReader::optionalBool(const QString& key)
{
    const auto value = fetch(key, QJsonValue::Bool, "boolean", false);
    return value ? std::optional(value->toBool()) : std::nullopt;
}

std::optional<qint64> JsonRecordReader::optionalInteger(const QString& key)
{
    const auto value = fetch(key, QJsonValue::Double, "number", false);
    if (!value)
        return std::nullopt;
    const auto integer = jsonInteger(*value);
    if (!integer)
        fail(QStringLiteral("typeMismatch: \"%1\" is not a 64-bit integer").arg(key));
    return integer;
}

bool JsonRecordReader::requiredBool(const QString& key)
{
    const auto value = fetch(key, QJsonValue::Bool, "boolean", true);
    return value && value->toBool();
}

qint64 JsonRecordReader::requiredInteger(const QString& key)
{
    if (failed())
        return 0;
    if (!object_.contains(key) || object_.value(key).isNull()) {
        fetch(key, QJsonValue::Double, "number", true);
        return 0;
    }
    return optionalInteger(key).value_or(0);
}

void JsonRecordReader::fail(const QString& description)
{
    if (!failed())
        error_ = description;
}

} // namespace lc
