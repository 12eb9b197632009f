#pragma once

// Whether a compositing manager draws the desktop, and word when one starts or ends. Without one, a
// window cannot be translucent: what it draws, its transparent pixels as black, is what the screen
// shows, so an overlay shapes its window to what it draws instead. On X11 the manager is the owner of
// the screen's _NET_WM_CM_S<n> selection, watched through XFixes on a connection of our own. Main thread.

#include <QObject>

#include <memory>
#include <optional>

namespace lc {

class DesktopCompositing : public QObject {
    Q_OBJECT
public:
    static DesktopCompositing& shared();
    ~DesktopCompositing() override;

    // True while windows are composed: on X11 while a compositing manager runs; always elsewhere
    // (a Wayland compositor composes every window, the offscreen platform of the tests has no screen).
    bool isActive() const;
    // Tests of the overlays' two forms; none returns to what the desktop says.
    void overrideForTesting(std::optional<bool> active);

signals:
    void activeChanged(bool active);

private:
    DesktopCompositing();
    void readOwner();

    struct Watch;
    std::unique_ptr<Watch> watch_;
    bool active_ = true;
    std::optional<bool> override_;
};

} // namespace lc
