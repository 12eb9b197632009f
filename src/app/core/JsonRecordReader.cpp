#include "app/core/JsonRecordReader.h"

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

RecordReader::Field JsonRecordReader::field(QAnyStringView key) const
{
    const QJsonValue value = jsonMember(object_, key);
    Field field;
    switch (value.type()) {
    case QJsonValue::Undefined: field.kind = Field::Kind::missing; break;
    case QJsonValue::Null: field.kind = Field::Kind::null; break;
    case QJsonValue::String:
        field.kind = Field::Kind::text;
        field.text = value.toString();
        break;
    case QJsonValue::Double:
        field.kind = Field::Kind::number;
        field.integer = jsonInteger(value);
        break;
    case QJsonValue::Bool:
        field.kind = Field::Kind::boolean;
        field.boolean = value.toBool();
        break;
    case QJsonValue::Array:
    case QJsonValue::Object: field.kind = Field::Kind::other; break;
    }
    return field;
}

} // namespace lc
