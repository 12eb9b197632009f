#include "app/nettest/NetworkTestResult.h"

#include <QJsonValue>

#include <array>
#include <utility>

namespace lc {

namespace {

constexpr std::array<std::pair<NetworkTestType, const char*>, 4> kTypes{{
    {NetworkTestType::title, "title"},
    {NetworkTestType::success, "success"},
    {NetworkTestType::fail, "fail"},
    {NetworkTestType::line, "line"},
}};

const QString kSeparatorLine(45, QLatin1Char('-'));

} // namespace

QString rawValue(NetworkTestType type)
{
    for (const auto& [value, raw] : kTypes)
        if (value == type)
            return QString::fromLatin1(raw);
    return {};
}

std::optional<NetworkTestType> networkTestTypeFromRaw(const QString& raw)
{
    for (const auto& [value, text] : kTypes)
        if (raw == QLatin1String(text))
            return value;
    return std::nullopt;
}

QString NetworkTestResult::shownResult() const
{
    switch (type) {
    case NetworkTestType::success:
        return result.isEmpty() ? QStringLiteral("OK") : result;
    case NetworkTestType::fail:
        return result.isEmpty() ? QStringLiteral("Fail") : result;
    case NetworkTestType::title:
    case NetworkTestType::line:
        break;
    }
    return {};
}

QString NetworkTestResult::logLine() const
{
    switch (type) {
    case NetworkTestType::title:
        return title;
    case NetworkTestType::success:
    case NetworkTestType::fail:
        return title + QStringLiteral(" : ") + shownResult();
    case NetworkTestType::line:
        break;
    }
    return kSeparatorLine;
}

std::optional<NetworkTestResult> NetworkTestResult::fromJson(const QJsonObject& object)
{
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue result = object.value(QLatin1String("result"));
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!title.isString() || !result.isString() || !type.isString())
        return std::nullopt;
    const auto kind = networkTestTypeFromRaw(type.toString());
    if (!kind)
        return std::nullopt;
    return NetworkTestResult{title.toString(), result.toString(), *kind};
}

} // namespace lc
