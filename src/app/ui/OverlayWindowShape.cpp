#include "app/ui/OverlayWindowShape.h"

#include "app/ui/ViewController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainQueue.h"
#include "platform/x11/DesktopCompositing.h"
#include "platform/x11/OverlayInputShape.h"

#include <QDialog>
#include <QEvent>
#include <QTransform>
#include <QWindow>

namespace lc {

OverlayWindowShape::OverlayWindowShape(QWidget* window, std::function<Regions()> regions)
    : QObject(window), window_(window), regions_(std::move(regions))
{
    // The visual is chosen when the native window is made; the toolkit makes it again, with an alpha
    // channel, when the window's flags change before it is shown as the overlay.
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->installEventFilter(this);
    connect(&DesktopCompositing::shared(), &DesktopCompositing::activeChanged, this, [this](bool active) {
        LC_LOG_INFO("[OverlayWindowShape] the overlay is {} now", active ? "translucent" : "shaped to what it draws");
        refresh();
        emit translucencyChanged(active);
        if (window_)
            window_->update();
    });
}

bool OverlayWindowShape::isTranslucent()
{
    return DesktopCompositing::shared().isActive();
}

bool OverlayWindowShape::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            // After the event has run its course: a sheet added now is shown later.
            MainQueue::async(this, [this] { refresh(); });
            break;
        case QEvent::Hide:
            setGrab(false);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void OverlayWindowShape::refresh()
{
    QWidget* window = window_;
    if (!window || !window->isVisible() || !regions_)
        return;
    const Regions regions = regions_();
    const QRegion whole(window->rect());
    QRegion mask;
    QRegion input = regions.input.intersected(whole);
    bool grab = false;
    if (!isTranslucent()) {
        // An empty mask would mean none at all: a window that draws nothing keeps one pixel.
        mask = regions.drawn.intersected(whole);
        if (mask.isEmpty())
            mask = QRegion(0, 0, 1, 1);
        // The server takes clicks only where the window shows; beyond that only a grab brings them, and
        // not while a sheet of the window waits for its own clicks.
        grab = !input.subtracted(mask).isEmpty() && !ViewController::attachedSheet(window);
        input = input.intersected(mask);
    }
    if (mask != appliedMask_) {
        appliedMask_ = mask;
        if (mask.isEmpty())
            window->clearMask();
        else
            window->setMask(mask);
    }
    if (!inputApplied_ || input != appliedInput_) {
        const qreal ratio = window->devicePixelRatioF();
        const bool shaped = input == whole ? OverlayInputShape::takeWholePointer(window->winId())
                                           : OverlayInputShape::takePointerOnlyIn(
                                                 window->winId(), QTransform::fromScale(ratio, ratio).map(input));
        // Where windows cannot be shaped (tests' offscreen platform) the whole window stays as it is.
        inputApplied_ = shaped;
        appliedInput_ = input;
    }
    setGrab(grab);
}

void OverlayWindowShape::setGrab(bool on)
{
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (!handle || on == grabbing_)
        return;
    if (!on) {
        handle->setMouseGrabEnabled(false);
        grabbing_ = false;
        return;
    }
    // Refused while the window is not yet on the screen; the next refresh asks again.
    grabbing_ = handle->setMouseGrabEnabled(true);
    if (!grabbing_)
        LC_LOG_DEBUG("[OverlayWindowShape] the pointer cannot be grabbed yet");
}

} // namespace lc
