#pragma once

// The extended display on X11: a RandR monitor with no output, placed right of the existing monitors.
// When the framebuffer ends before the new monitor does, the screen grows and the size it had is kept
// on the root window, so that the last removal (also the clean-up after a crashed run) can restore it.
// Main thread; each call opens its own connection.

#include "platform/capture/VirtualDisplay.h"

#include <QRect>

#include <optional>

namespace lc {

class X11VirtualDisplay : public VirtualDisplay {
public:
    // Replaces a monitor of the same name. None, with `reason`, when the server cannot do it.
    static std::unique_ptr<X11VirtualDisplay> create(const VirtualDisplayDescriptor& descriptor, QString* reason);
    // Removes every monitor called `name` and restores the screen size kept for it; how many went.
    static int removeAll(const QString& name);
    // Empty when the X server offers RandR 1.5 monitors; else why not.
    static QString unavailableReason();

    ~X11VirtualDisplay() override;
    const QString& name() const override { return name_; }
    quint32 displayID() const override { return displayID_; }
    // Where the monitor was placed, in desktop pixels.
    const QRect& geometry() const { return geometry_; }

private:
    X11VirtualDisplay(QString name, quint32 displayID, QRect geometry)
        : name_(std::move(name)), displayID_(displayID), geometry_(geometry)
    {
    }

    QString name_;
    quint32 displayID_;
    QRect geometry_;
};

} // namespace lc
