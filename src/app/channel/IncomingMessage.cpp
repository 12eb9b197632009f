#include "app/channel/IncomingMessage.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/core/BoardText.h"
#include "app/core/JsonRecordReader.h"

#include "platform/foundation/Log.h"

#include <limits>

namespace lc {

IncomingMessage::IncomingMessage(QJsonObject object) : object_(std::move(object))
{
    const QJsonValue value = object_.value(QLatin1String(incoming::kType));
    if (value.isString())
        type_ = value.toString();
}

std::optional<QString> IncomingMessage::text(const QString& key) const
{
    const QJsonValue value = object_.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QString> IncomingMessage::shownText(const QString& key) const
{
    const QJsonValue value = object_.value(key);
    return value.isString() ? std::optional(boardText(value.toString())) : std::nullopt;
}

std::optional<qint64> IncomingMessage::integer(const QString& key) const
{
    return jsonInteger(object_.value(key));
}

std::optional<int> IncomingMessage::integer32(const QString& key) const
{
    const auto value = integer(key);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<double> IncomingMessage::floating(const QString& key) const
{
    const QJsonValue value = object_.value(key);
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

std::optional<bool> IncomingMessage::boolean(const QString& key) const
{
    const QJsonValue value = object_.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == 0.0)
            return false;
        if (number == 1.0)
            return true;
    }
    return std::nullopt;
}

std::optional<QJsonObject> IncomingMessage::dictionary(const QString& key) const
{
    const QJsonValue value = object_.value(key);
    return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
}

std::optional<QJsonArray> IncomingMessage::dictionaryList(const QString& key) const
{
    const QJsonValue value = object_.value(key);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array)
        if (!element.isObject())
            return std::nullopt;
    return array;
}

template <typename T>
std::optional<T> IncomingMessage::required(std::optional<T> value, const QString& key, const char* expected) const
{
    if (!value) {
        const QString type = typeForLog_.isEmpty() ? this->type() : typeForLog_;
        LC_LOG_INFO("[SocketManager] \"{}\" message ignored: \"{}\" is missing or not {}", type, key, expected);
    }
    return value;
}

std::optional<QString> IncomingMessage::requireText(const QString& key) const
{
    return required(text(key), key, "text");
}

std::optional<QString> IncomingMessage::requireShownText(const QString& key) const
{
    return required(shownText(key), key, "text");
}

std::optional<qint64> IncomingMessage::requireInteger(const QString& key) const
{
    return required(integer(key), key, "a 64-bit integer");
}

std::optional<int> IncomingMessage::requireInteger32(const QString& key) const
{
    return required(integer32(key), key, "a 32-bit integer");
}

std::optional<double> IncomingMessage::requireFloating(const QString& key) const
{
    return required(floating(key), key, "a number");
}

std::optional<bool> IncomingMessage::requireBoolean(const QString& key) const
{
    return required(boolean(key), key, "a Boolean");
}

std::optional<QJsonObject> IncomingMessage::requireDictionary(const QString& key) const
{
    return required(dictionary(key), key, "an object");
}

std::optional<QJsonArray> IncomingMessage::requireDictionaryList(const QString& key) const
{
    return required(dictionaryList(key), key, "a list of objects");
}

IncomingMessage IncomingMessage::nested(const IncomingMessage& parent, const QJsonObject& object)
{
    IncomingMessage message(object);
    message.typeForLog_ = parent.type();
    return message;
}

} // namespace lc
