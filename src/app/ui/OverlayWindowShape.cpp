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
    // The native window of this moment: the toolkit makes a new one when the window's kind changes,
    // and the widget's own id may still name the old one.
    const QWindow* handle = window->windowHandle();
    const quintptr id = handle ? handle->winId() : 0;
    const qreal ratio = window->devicePixelRatioF();
    const QTransform toDevice = QTransform::fromScale(ratio, ratio);
    if (mask != appliedMask_ || id != appliedId_) {
        // Set on the X window, not the widget: the toolkit would take the mask for where its widgets
        // are, and clicks outside it (annotating) would reach none.
        if (mask.isEmpty())
            OverlayInputShape::showWhole(id);
        else
            OverlayInputShape::showOnlyIn(id, toDevice.map(mask));
        appliedMask_ = mask;
    }
    if (!inputApplied_ || input != appliedInput_ || id != appliedId_) {
        // Where windows cannot be shaped (tests' offscreen platform) the whole window stays as it is.
        inputApplied_ = input == whole ? OverlayInputShape::takePointerEverywhere(id)
                                       : OverlayInputShape::takePointerOnlyIn(id, toDevice.map(input));
        appliedInput_ = input;
    }
    appliedId_ = id;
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
        LC_LOG_INFO("[OverlayWindowShape] the overlay lets the pointer go");
        return;
    }
    // Refused while the window is not yet on the screen; the next refresh asks again.
    grabbing_ = handle->setMouseGrabEnabled(true);
    LC_LOG_INFO("[OverlayWindowShape] {}", grabbing_ ? "the overlay takes the pointer everywhere" : "the pointer cannot be grabbed yet");
}

} // namespace lc
