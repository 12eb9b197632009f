#include "app/core/RecordReader.h"

#include "app/core/BoardText.h"

namespace lc {

bool RecordReader::fetch(QAnyStringView key, Field::Kind expected, const char* typeName, bool required, Field& value)
{
    if (failed())
        return false;
    value = field(key);
    if (value.kind == Field::Kind::missing || value.kind == Field::Kind::null) {
        if (required)
            fail(QStringLiteral("%1: \"%2\"").arg(value.kind == Field::Kind::null ? "valueNotFound" : "keyNotFound",
                                                  key.toString()));
        return false;
    }
    if (value.kind != expected) {
        fail(QStringLiteral("typeMismatch: \"%1\" is not a %2").arg(key.toString(), QLatin1String(typeName)));
        return false;
    }
    return true;
}

qint64 RecordReader::integerOf(const Field& field, QAnyStringView key)
{
    if (!field.integer)
        fail(QStringLiteral("typeMismatch: \"%1\" is not a 64-bit integer").arg(key.toString()));
    return field.integer.value_or(0);
}

std::optional<QString> RecordReader::optionalString(QAnyStringView key)
{
    Field value;
    if (!fetch(key, Field::Kind::text, "string", false, value))
        return std::nullopt;
    return std::move(value.text);
}

std::optional<QString> RecordReader::optionalShownString(QAnyStringView key)
{
    const std::optional<QString> text = optionalString(key);
    return text ? std::optional(boardText(*text)) : std::nullopt;
}

std::optional<bool> RecordReader::optionalBool(QAnyStringView key)
{
    Field value;
    if (!fetch(key, Field::Kind::boolean, "boolean", false, value))
        return std::nullopt;
    return value.boolean;
}

std::optional<qint64> RecordReader::optionalInteger(QAnyStringView key)
{
    Field value;
    if (!fetch(key, Field::Kind::number, "number", false, value))
        return std::nullopt;
    const qint64 integer = integerOf(value, key);
    return value.integer ? std::optional(integer) : std::nullopt;
}

bool RecordReader::requiredBool(QAnyStringView key)
{
    Field value;
    return fetch(key, Field::Kind::boolean, "boolean", true, value) && value.boolean;
}

qint64 RecordReader::requiredInteger(QAnyStringView key)
{
    Field value;
    return fetch(key, Field::Kind::number, "number", true, value) ? integerOf(value, key) : 0;
}

void RecordReader::fail(const QString& description)
{
    if (!failed())
        error_ = description;
}

} // namespace lc
