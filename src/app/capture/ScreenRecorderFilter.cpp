// What the recorder offers and how a stream is built from its state: the windows to offer, the
// applications the allow list keeps out, the content filter, the stream configuration, the frame size.

#include "app/capture/ScreenRecorder.h"

#include "app/core/CaptureSettings.h"
#include "app/core/HomeManger.h"
#include "platform/foundation/Log.h"

#include <algorithm>

namespace lc {
namespace {

bool ownedBy(const CaptureWindow& window, const QString& ownId)
{
    if (!window.owningApplication)
        return ownId.isEmpty();
    return window.owningApplication->bundleIdentifier == ownId;
}

} // namespace

std::vector<CaptureWindow> ScreenRecorder::filterWindows(const std::vector<CaptureWindow>& windows)
{
    const QString ownId = source_->ownBundleIdentifier();
    ownAppWindows_.clear();
    for (const CaptureWindow& window : windows)
        if (ownedBy(window, ownId))
            ownAppWindows_.push_back(window);
    std::vector<CaptureWindow> sorted = windows;
    auto appName = [](const CaptureWindow& w) { return w.owningApplication ? w.owningApplication->applicationName : QString(); };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const CaptureWindow& a, const CaptureWindow& b) {
        return QString::compare(appName(a), appName(b), Qt::CaseSensitive) < 0;
    });
    std::vector<CaptureWindow> result;
    for (const CaptureWindow& window : sorted)
        if (!appName(window).isEmpty() && !ownedBy(window, ownId))
            result.push_back(window);
    return result;
}

std::vector<CaptureApplication> ScreenRecorder::excludedApps() const
{
    HomeManger& home = HomeManger::shared();
    std::vector<CaptureApplication> result;
    // This program's own windows always show (the casting window's sheets among them).
    const QString ownId = source_->ownBundleIdentifier();
    for (const CaptureApplication& app : availableApps_) {
        if (!home.isAllowListEnable())
            continue;
        const QStringList allowed = home.allowBundleIDs();
        if (allowed.isEmpty() || allowed.contains(app.bundleIdentifier) || app.bundleIdentifier == ownId)
            continue;
        result.push_back(app);
    }
    return result;
}

std::optional<ContentFilter> ScreenRecorder::contentFilter() const
{
    if (captureType_ == CaptureType::window) {
        if (!selectedWindow_) {
            LC_LOG_DEBUG("[ScreenRecorder] No window selected.");
            return std::nullopt;
        }
        return ContentFilter::forWindow(*selectedWindow_);
    }
    if (!selectedDisplay_) {
        LC_LOG_DEBUG("[ScreenRecorder] No display selected.");
        return std::nullopt;
    }
    HomeManger& home = HomeManger::shared();
    if (!home.isAllowListEnable() || home.allowBundleIDs().isEmpty())
        return ContentFilter::forDisplay(*selectedDisplay_, {}, {});
    const auto excluded = excludedApps();
    const QString ownId = source_->ownBundleIdentifier();
    std::vector<CaptureWindow> excepted;
    const bool ownExcluded = !ownId.isEmpty() && std::any_of(excluded.begin(), excluded.end(), [&](const CaptureApplication& a) {
        return a.bundleIdentifier == ownId;
    });
    if (ownExcluded)
        for (const CaptureWindow& window : ownAppWindows_)
            if (ownExceptedWindowIDs.count(window.windowID))
                excepted.push_back(window);
    // Every window not known to belong to an allowed application is blanked, so that one opened after
    // this filter never shows before a refresh has judged it. The desktop's background, docks and
    // panels always show.
    std::set<quint32> shown;
    for (const CaptureWindow& window : allWindows_) {
        if (window.isDesktopComponent) {
            shown.insert(window.windowID);
            continue;
        }
        if (!window.owningApplication)
            continue;
        const QString& id = window.owningApplication->bundleIdentifier;
        if (std::none_of(excluded.begin(), excluded.end(), [&](const CaptureApplication& a) { return a.bundleIdentifier == id; }))
            shown.insert(window.windowID);
    }
    for (const CaptureWindow& window : excepted)
        shown.insert(window.windowID);
    ContentFilter filter = ContentFilter::forDisplay(*selectedDisplay_, excluded, excepted);
    filter.setShownWindowIDs(std::move(shown), allWindowsListedAtNs_);
    return filter;
}

StreamConfiguration ScreenRecorder::streamConfiguration() const
{
    StreamConfiguration configuration;
    configuration.capturesAudio = false;
    configuration.excludesCurrentProcessAudio = false;
    configuration.pixelFormat = PixelFormat::NV12;
    if (contentFilter()) {
        const QSize size = getFrameSize();
        configuration.width = size.width();
        configuration.height = size.height();
    }
    configuration.captureResolution =
        captureType_ == CaptureType::window ? CaptureResolution::best : CaptureResolution::nominal;
    configuration.preservesAspectRatio = true;
    configuration.scalesToFit = false;
    configuration.minimumFrameIntervalRate = captureFPS;
    configuration.queueDepth = 4;
    return configuration;
}

QSize ScreenRecorder::getFrameSize() const
{
    const double scale = captureScale;
    const auto filter = contentFilter();
    auto truncated = [](double value) { return static_cast<int>(value); };
    const QSize fallback(truncated(kFallbackWidth * scale), truncated(kFallbackHeight * scale));
    if (!filter || captureType_ == CaptureType::window || !selectedDisplay_)
        return fallback;
    const QRectF rect = filter->contentRect();
    const double pps = filter->pointPixelScale();
    const double W = rect.width() * pps;
    const double H = rect.height() * pps;
    if (W <= 0 || H <= 0)
        return fallback;
    double w = W;
    double h = H;
    if (scale != 1.0) {
        w = kFallbackWidth;
        h = kFallbackWidth / W * H;
    }
    const QSize size(truncated(w * scale), truncated(h * scale));
    LC_LOG_DEBUG("[ScreenRecorder] filter.contentRect W {} FW {} H {} FH {} PPS {})", rect.width(), size.width(),
                 rect.height(), size.height(), pps);
    return size;
}

} // namespace lc
