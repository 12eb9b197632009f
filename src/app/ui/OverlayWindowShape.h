#pragma once

// A top-level window laid over the desktop (the cast overlay, a tutorial over the screen) that must never
// hide the desktop behind black. Where a compositing manager composes the desktop, the window is
// translucent: what it does not paint shows what is below, and a dimmed backdrop dims. Without one,
// transparent pixels show black, so the window is shaped to what it draws instead (its bounding shape):
// only those parts cover the desktop, on the screen and in a capture of it, and a backdrop cannot dim.
// The helper follows the compositing manager as it starts and ends.
//
// Use: before the window is first shown as an overlay, make the helper with the window and a function
// that says what the window draws and where it takes the pointer, in window coordinates; call refresh()
// whenever either changes (the helper also does when the window is shown or resized and when
// compositing starts or ends). Painting asks isTranslucent(): a backdrop is painted only when it is.
//
//     overlay_ = new OverlayWindowShape(top, [this] {
//         return OverlayWindowShape::Regions{barRegion() + strokes(), takesPointer ? rect() : barRegion()};
//     });
//
// Where the pointer must reach more than what is drawn and nothing composes (annotating on the bare
// desktop, a tutorial that any click closes), no input shape can give it, since X takes clicks only
// inside what a window shows: the window grabs the pointer for as long as that lasts. Main thread.

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <functional>

namespace lc {

class OverlayWindowShape : public QObject {
    Q_OBJECT
public:
    struct Regions {
        QRegion drawn; // what the window paints; only this shows without compositing
        QRegion input; // where it takes the pointer
    };

    // Gives `window` (a top-level widget, not yet shown as an overlay) a visual with an alpha channel
    // and follows it from now on. The helper is a child of the window.
    OverlayWindowShape(QWidget* window, std::function<Regions()> regions);

    // Whether what the window does not paint shows the desktop through it, dimmed where it paints
    // translucently; false where only the drawn region shows at all.
    static bool isTranslucent();

    // Applies the window's regions now.
    void refresh();

    // What was applied last (tests): the bounding shape (empty: the whole window) and whether the
    // pointer is grabbed.
    QRegion appliedMask() const { return appliedMask_; }
    bool grabsPointer() const { return grabbing_; }

signals:
    // The desktop started or stopped composing: the owner repaints what depends on isTranslucent().
    void translucencyChanged(bool translucent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setGrab(bool on);

    QPointer<QWidget> window_;
    std::function<Regions()> regions_;
    QRegion appliedMask_;
    QRegion appliedInput_;
    bool inputApplied_ = false;
    quintptr appliedId_ = 0;
    bool grabbing_ = false;
};

} // namespace lc
