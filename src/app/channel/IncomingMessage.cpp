#include "app/channel/IncomingMessage.h"

#include "app/channel/IncomingVocabulary.h"
#include "app/core/BoardText.h"
#include "app/core/JsonRecordReader.h"

#include "platform/foundation/Log.h"

#include <QJsonDocument>

#include <type_traits>

#include <limits>

namespace lc {

namespace {

using Kind = MessagePeek::Member::Kind;

// A member's key is printable ASCII (the look takes no other): a key of single bytes is compared byte for
// byte, since UTF-8 and Latin-1 spell ASCII alike and any other byte cannot match.
bool isKey(QAnyStringView key, QByteArrayView memberKey)
{
    return key.visit([&](auto view) {
        if constexpr (std::is_same_v<decltype(view), QStringView>)
            return QAnyStringView::equal(view, QLatin1StringView(memberKey));
        else
            return MessagePeek::sameKey(QByteArrayView(view.data(), view.size()), memberKey);
    });
}

} // namespace

IncomingMessage::IncomingMessage(QJsonObject object) : object_(std::move(object))
{
    const QJsonValue value = object_.value(QLatin1String(incoming::kType));
    if (value.isString())
        type_ = value.toString();
}

IncomingMessage::IncomingMessage(QByteArrayView line, const MessagePeek& peek, const QString& type)
    : line_(line), peek_(&peek), objectMade_(false), type_(type)
{
}

const QJsonObject& IncomingMessage::object() const
{
    if (!objectMade_) {
        object_ = QJsonDocument::fromJson(QByteArray::fromRawData(line_.data(), line_.size())).object();
        objectMade_ = true;
    }
    return object_;
}

const MessagePeek::Member* IncomingMessage::flatValue(QAnyStringView key) const
{
    for (int index = 0; index < peek_->memberCount; ++index) {
        const MessagePeek::Member& member = peek_->members[static_cast<std::size_t>(index)];
        if (isKey(key, member.key))
            return &member;
    }
    return nullptr;
}

std::optional<QString> IncomingMessage::text(QAnyStringView key) const
{
    if (peek_) {
        const MessagePeek::Member* member = flatValue(key);
        if (!member || member->kind != Kind::text)
            return std::nullopt;
        return QString::fromLatin1(member->value);
    }
    const QJsonValue value = jsonMember(object_, key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QString> IncomingMessage::shownText(QAnyStringView key) const
{
    const std::optional<QString> value = text(key);
    return value ? std::optional(boardText(*value)) : std::nullopt;
}

std::optional<qint64> IncomingMessage::integer(QAnyStringView key) const
{
    if (peek_) {
        const MessagePeek::Member* member = flatValue(key);
        return member && member->kind == Kind::integer ? std::optional(member->number) : std::nullopt;
    }
    return jsonInteger(jsonMember(object_, key));
}

std::optional<int> IncomingMessage::integer32(QAnyStringView key) const
{
    const auto value = integer(key);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<double> IncomingMessage::floating(QAnyStringView key) const
{
    if (peek_) {
        const MessagePeek::Member* member = flatValue(key);
        return member && member->kind == Kind::integer ? std::optional(static_cast<double>(member->number)) : std::nullopt;
    }
    const QJsonValue value = jsonMember(object_, key);
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

std::optional<bool> IncomingMessage::boolean(QAnyStringView key) const
{
    if (peek_) {
        const MessagePeek::Member* member = flatValue(key);
        if (!member || (member->kind != Kind::boolean && member->kind != Kind::integer) || member->number < 0 || member->number > 1)
            return std::nullopt;
        return member->number == 1;
    }
    const QJsonValue value = jsonMember(object_, key);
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

std::optional<QJsonObject> IncomingMessage::dictionary(QAnyStringView key) const
{
    if (peek_) {
        const MessagePeek::Member* member = flatValue(key);
        if (!member || member->kind != Kind::object)
            return std::nullopt;
        return QJsonDocument::fromJson(QByteArray::fromRawData(member->value.data(), member->value.size())).object();
    }
    const QJsonValue value = jsonMember(object_, key);
    return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
}

std::optional<QJsonArray> IncomingMessage::dictionaryList(QAnyStringView key) const
{
    QJsonArray array;
    if (peek_) {
        const MessagePeek::Member* member = flatValue(key);
        if (!member || member->kind != Kind::array)
            return std::nullopt;
        array = QJsonDocument::fromJson(QByteArray::fromRawData(member->value.data(), member->value.size())).array();
    } else {
        const QJsonValue value = jsonMember(object_, key);
        if (!value.isArray())
            return std::nullopt;
        array = value.toArray();
    }
    for (const QJsonValue& element : array)
        if (!element.isObject())
            return std::nullopt;
    return array;
}

std::optional<QByteArrayView> IncomingMessage::flatArray(QAnyStringView key) const
{
    if (!peek_)
        return std::nullopt;
    const MessagePeek::Member* member = flatValue(key);
    return member && member->kind == Kind::array ? std::optional(member->value) : std::nullopt;
}

template <typename T>
std::optional<T> IncomingMessage::required(std::optional<T> value, QAnyStringView key, const char* expected) const
{
    if (!value) {
        const QString type = typeForLog_.isEmpty() ? this->type() : typeForLog_;
        LC_LOG_INFO("[SocketManager] \"{}\" message ignored: \"{}\" is missing or not {}", type, key.toString(), expected);
    }
    return value;
}

std::optional<QString> IncomingMessage::requireText(QAnyStringView key) const
{
    return required(text(key), key, "text");
}

std::optional<QString> IncomingMessage::requireShownText(QAnyStringView key) const
{
    return required(shownText(key), key, "text");
}

std::optional<qint64> IncomingMessage::requireInteger(QAnyStringView key) const
{
    return required(integer(key), key, "a 64-bit integer");
}

std::optional<int> IncomingMessage::requireInteger32(QAnyStringView key) const
{
    return required(integer32(key), key, "a 32-bit integer");
}

std::optional<double> IncomingMessage::requireFloating(QAnyStringView key) const
{
    return required(floating(key), key, "a number");
}

std::optional<bool> IncomingMessage::requireBoolean(QAnyStringView key) const
{
    return required(boolean(key), key, "a Boolean");
}

std::optional<QJsonObject> IncomingMessage::requireDictionary(QAnyStringView key) const
{
    return required(dictionary(key), key, "an object");
}

std::optional<QJsonArray> IncomingMessage::requireDictionaryList(QAnyStringView key) const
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
