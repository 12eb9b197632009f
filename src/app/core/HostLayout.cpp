#include "app/core/HostLayout.h"

namespace lc {
namespace {

template <typename Enum, std::size_t N>
std::optional<Enum> fromRawText(const std::array<Enum, N>& cases, const QString& raw)
{
    for (Enum value : cases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString rawValue(HostMode mode)
{
    switch (mode) {
    case HostMode::fullscreen: return QStringLiteral("fullscreen");
    case HostMode::split: return QStringLiteral("split");
    case HostMode::floating: return QStringLiteral("floating");
    }
    return {};
}

QString rawValue(HostSplitMode mode)
{
    switch (mode) {
    case HostSplitMode::fix: return QStringLiteral("fix");
    case HostSplitMode::smart: return QStringLiteral("smart");
    }
    return {};
}

qint64 rawValue(HostSplitCount count)
{
    return static_cast<qint64>(count);
}

QString rawValue(HostSupportMode mode)
{
    switch (mode) {
    case HostSupportMode::fullscreen: return QStringLiteral("fullscreen");
    case HostSupportMode::floating: return QStringLiteral("floating");
    }
    return {};
}

QString rawValue(TouchMode mode)
{
    switch (mode) {
    case TouchMode::annotation: return QStringLiteral("annotation");
    case TouchMode::touch: return QStringLiteral("touch");
    case TouchMode::touchPad: return QStringLiteral("touchPad");
    case TouchMode::mouse: return QStringLiteral("mouse");
    case TouchMode::none: return QStringLiteral("none");
    }
    return {};
}

std::optional<HostMode> hostModeFromRaw(const QString& raw)
{
    return fromRawText(kHostModeCases, raw);
}

std::optional<HostSplitMode> hostSplitModeFromRaw(const QString& raw)
{
    return fromRawText(kHostSplitModeCases, raw);
}

std::optional<HostSplitCount> hostSplitCountFromRaw(qint64 raw)
{
    for (HostSplitCount count : kHostSplitCountCases) {
        if (rawValue(count) == raw)
            return count;
    }
    return std::nullopt;
}

std::optional<HostSupportMode> hostSupportModeFromRaw(const QString& raw)
{
    return fromRawText(kHostSupportModeCases, raw);
}

std::optional<TouchMode> touchModeFromRaw(const QString& raw)
{
    return fromRawText(kTouchModeCases, raw);
}

} // namespace lc
