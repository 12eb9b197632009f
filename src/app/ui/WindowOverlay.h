#pragma once

// Tutorial overlays: a view laid over a whole top-level window, title bar included, that follows
// the window's size.

#include <QObject>

class QWidget;

namespace lc {

class WindowOverlay : public QObject {
    Q_OBJECT
public:
    // Adds `view` over the whole of `window`; the overlay goes when either is destroyed.
    static void addOverlayView(QWidget* window, QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowOverlay(QWidget* window, QWidget* view);
    QWidget* window_;
    QWidget* view_;
};

} // namespace lc
