// ScreenRecorder's extended display: made through the screen source, waited for until the source
// lists it, then captured like any display (start() finds it by name).

#include "app/capture/ScreenRecorder.h"

#include "app/core/AppNotifications.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <cmath>
#include <limits>

namespace lc {
namespace {

// A point size as a whole number of pixels: the fraction dropped, and what a pixel count cannot hold
// (not a number, negative, too large) made 0 or the largest count.
quint32 wholePixels(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<quint32>::max()))
        return std::numeric_limits<quint32>::max();
    return static_cast<quint32>(value);
}

} // namespace

void ScreenRecorder::removeExtendedDisplays()
{
    const auto source = sessionSourceIfSet();
    if (!source)
        return;
    if (const int removed = source->removeStaleVirtualDisplays(QString::fromLatin1(kExtendedDisplayName)))
        LC_LOG_INFO("[ScreenRecorder] removed {} extended display(s) left behind", removed);
}

VirtualDisplayDescriptor ScreenRecorder::virtualDisplayDescriptor(QSizeF frameSize, QSizeF sizeInMillimeters)
{
    VirtualDisplayDescriptor descriptor;
    descriptor.name = QString::fromLatin1(kExtendedDisplayName);
    descriptor.maxPixelsWide = wholePixels(frameSize.width());
    descriptor.maxPixelsHigh = wholePixels(frameSize.height());
    descriptor.sizeInMillimeters = sizeInMillimeters;
    descriptor.productID = kVirtualDisplayProductID;
    descriptor.vendorID = kVirtualDisplayVendorID;
    descriptor.serialNum = kVirtualDisplaySerialNum;
    descriptor.hiDPI = 2;
    descriptor.modes = {{descriptor.maxPixelsWide, descriptor.maxPixelsHigh, 60.0},
                        {descriptor.maxPixelsWide, descriptor.maxPixelsHigh, 30.0}};
    return descriptor;
}

bool ScreenRecorder::createScreen(QSizeF frameSize, QSizeF sizeInMillimeters, QString* whyNot)
{
    endVirtualDisplay();
    const VirtualDisplayDescriptor descriptor = virtualDisplayDescriptor(frameSize, sizeInMillimeters);
    QString reason;
    // The earlier monitor goes first: both carry the same name, and its removal would take the new one.
    display_ = source_->createVirtualDisplay(descriptor, &reason);
    LC_LOG_DEBUG("[ScreenRecorder] self.display?.displayID = {}",
                 display_ ? QString::number(display_->displayID()) : QStringLiteral("nil"));
    if (!display_) {
        LC_LOG_ERROR("[ScreenRecorder] the extended display cannot be made: {}", reason);
        if (whyNot)
            *whyNot = reason;
        else
            NotificationCenter::defaultCenter().post(notifications::kCloseCastView);
        return false;
    }
    checkScreen();
    return true;
}

void ScreenRecorder::endVirtualDisplay()
{
    ++virtualCheckToken_;
    virtualCheckTimer_.stop();
    virtualCheckPending_ = false;
    virtualChecks_ = 0;
    display_.reset();
}

void ScreenRecorder::checkScreen()
{
    if (!display_)
        return;
    virtualCheckPending_ = true;
    ++virtualChecks_;
    const quint64 token = virtualCheckToken_;
    std::weak_ptr<ScreenRecorder> weak = weak_from_this();
    source_->getShareableContent(false, true, [weak, token](std::optional<ShareableContent> content, const CaptureError&) {
        auto self = weak.lock();
        if (!self || self->virtualCheckToken_ != token)
            return; // stopped, or a newer display took over
        bool listed = false;
        if (content)
            for (const CaptureDisplay& display : content->displays)
                listed = listed || display.name == QLatin1String(kExtendedDisplayName);
        if (listed) {
            LC_LOG_DEBUG("[ScreenRecorder] isVDExisted true");
            self->virtualCheckPending_ = false;
            self->isCapturing_ = true;
            self->hasCapturePermission([weak, token](bool granted) {
                auto live = weak.lock();
                if (live && granted && live->virtualCheckToken_ == token)
                    live->start();
            });
            return;
        }
        LC_LOG_DEBUG("[ScreenRecorder] isVDExisted false");
        if (self->virtualChecks_ >= kVirtualDisplayMaxChecks) {
            LC_LOG_ERROR("[ScreenRecorder] the extended display was not listed after {} checks", self->virtualChecks_);
            self->endVirtualDisplay();
            NotificationCenter::defaultCenter().post(notifications::kCloseCastView);
            return;
        }
        self->virtualCheckTimer_.start(kVirtualDisplayCheckInterval, false, [weak] {
            if (auto live = weak.lock())
                live->checkScreen();
        });
    });
}

} // namespace lc
