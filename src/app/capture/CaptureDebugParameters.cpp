#include "app/capture/CaptureDebugParameters.h"

#include "app/core/CaptureSettings.h"
#include "platform/foundation/NotificationCenter.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace lc {

namespace {

// An optional sign and decimal digits, nothing else, within 64 bits.
std::optional<qint64> wholeNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

int bounded(const QString& text, qint64 low, qint64 high, int fallback)
{
    const std::optional<qint64> value = wholeNumber(text);
    return value && *value >= low && *value <= high ? static_cast<int>(*value) : fallback;
}

} // namespace

CaptureDebugParameters CaptureDebugParameters::parse(const QString& scale, const QString& fps,
                                                     const QString& maximum, const QString& minimum)
{
    CaptureDebugParameters parameters;
    bool ok = false;
    const double value = scale == scale.trimmed() ? scale.toDouble(&ok) : 0.0;
    if (ok && std::isfinite(value) && value > 0 && value <= kMaximumCaptureScale)
        parameters.captureScale = value;
    parameters.captureFPS = bounded(fps, 1, kMaximumCaptureFPS, kFPSFallback);
    parameters.maximumBitrate = bounded(maximum, 1, std::numeric_limits<int>::max(), kBitrateFallback);
    parameters.minimumBitrate = std::min(bounded(minimum, 1, std::numeric_limits<int>::max(), kBitrateFallback),
                                         parameters.maximumBitrate);
    return parameters;
}

CaptureDebugParameters CaptureDebugParameters::current()
{
    return {lc::captureScale, lc::captureFPS, lc::maximumBitrate, lc::minimumBitrate};
}

void CaptureDebugParameters::apply() const
{
    lc::captureScale = captureScale;
    lc::captureFPS = captureFPS;
    lc::maximumBitrate = maximumBitrate;
    lc::minimumBitrate = minimumBitrate;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateResolutionNotification));
}

} // namespace lc
