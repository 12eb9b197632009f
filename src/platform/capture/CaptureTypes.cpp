#include "platform/capture/CaptureTypes.h"

#include <ctime>

namespace lc {

ContentFilter ContentFilter::forWindow(const CaptureWindow& window)
{
    ContentFilter filter;
    filter.kind_ = Kind::window;
    filter.window_ = window;
    return filter;
}

ContentFilter ContentFilter::forDisplay(const CaptureDisplay& display, std::vector<CaptureApplication> excludingApplications,
                                        std::vector<CaptureWindow> exceptingWindows)
{
    ContentFilter filter;
    filter.kind_ = Kind::display;
    filter.display_ = display;
    filter.excluded_ = std::move(excludingApplications);
    filter.excepting_ = std::move(exceptingWindows);
    return filter;
}

QRectF ContentFilter::contentRect() const
{
    const QRect pixels = kind_ == Kind::window ? window_.frame : display_.frame;
    const double scale = pointPixelScale();
    return {0.0, 0.0, pixels.width() / scale, pixels.height() / scale};
}

double ContentFilter::pointPixelScale() const
{
    const double scale = kind_ == Kind::window ? 1.0 : display_.pointPixelScale;
    return scale > 0.0 ? scale : 1.0;
}

qint64 captureClockNowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace lc
