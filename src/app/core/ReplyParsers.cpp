#include "app/core/ReplyParsers.h"

#include "app/core/BoardText.h"
#include "app/core/PairCode.h"
#include "platform/foundation/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>

#include <climits>
#include <cmath>

namespace lc {

namespace {

std::optional<QJsonObject> readObject(const QString& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> stringMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A JSON number with an integral value that fits an int; anything else counts as missing.
std::optional<int> integerMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < INT_MIN || number > INT_MAX)
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace

QString replyText(const QByteArray& datagram)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(datagram);
    if (decoder.hasError())
        return {};
    return text;
}

DiscoveryDeviceName getDiscoveryDeviceName(const QString& text)
{
    const auto object = readObject(text);
    if (!object)
        return {};
    const auto type = stringMember(*object, "type");
    const auto name = stringMember(*object, "name");
    if (!type || !name || *type != QLatin1String(kDiscoveryReplyType))
        return {};
    return {boardText(*name), stringMember(*object, "uid")};
}

std::optional<HostInfo> parseHostInfo(const QString& text)
{
    const auto object = readObject(text);
    if (!object)
        return std::nullopt;
    const auto hostName = stringMember(*object, "hostName");
    const auto hostIp = stringMember(*object, "hostIp");
    if (!hostName || !hostIp || hostName->isEmpty())
        return std::nullopt;
    const QString code = pairCodeFromIP(*hostIp);
    if (code.isEmpty())
        return std::nullopt;
    return HostInfo{*hostName + QStringLiteral(" (") + code + QLatin1Char(')'), *hostIp,
                    stringMember(*object, "uid")};
}

QString getNetworkTestResult(const QString& text)
{
    const auto object = readObject(text);
    if (!object)
        return {};
    const auto type = stringMember(*object, "type");
    const auto action = stringMember(*object, "action");
    if (!type || !action || *type != QLatin1String(kNetworkTestReplyType))
        return {};
    LC_LOG_INFO("[ReplyParsers] network test action = {}", *action);
    return *action;
}

NetworkTestPort getNetworkTestPort(const QString& text)
{
    const auto object = readObject(text);
    if (!object)
        return {};
    const auto type = stringMember(*object, "type");
    const auto port = integerMember(*object, "port");
    const auto action = stringMember(*object, "action");
    if (!type || !port || !action || *type != QLatin1String(kNetworkTestReplyType))
        return {};
    return {*action, *port};
}

} // namespace lc
