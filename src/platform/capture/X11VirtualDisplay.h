#pragma once

// The extended display on X11: a spare output of the display driver (a disconnected connector that
// takes a mode, the dummy driver's DUMMYn, a driver's virtual output) driven by a free CRTC with a
// mode of the asked size, placed right of the existing monitors, under a RandR monitor of the asked
// name. A CRTC makes it a real part of the desktop: the pointer enters it and windows can be moved
// onto it. The output carries a marker property (1 while driven, 0 once given back), so that removal
// (also the clean-up after a crashed run) touches only outputs this program drove, and an output it
// gave back is taken again first. When the framebuffer ends before the new output
// does, the screen grows and the size it had is kept on the root window until the last removal.
// Main thread; each call opens its own connection.

#include "platform/capture/VirtualDisplay.h"

#include <QRect>

namespace lc {

class X11VirtualDisplay : public VirtualDisplay {
public:
    // Replaces an extended display made before. None, with `reason`, when the server cannot do it.
    static std::unique_ptr<X11VirtualDisplay> create(const VirtualDisplayDescriptor& descriptor, QString* reason);
    // Switches off every output this program drove, removes the monitors called `name` and restores
    // the screen size kept for them; how many extended displays went.
    static int removeAll(const QString& name);
    // Empty when the X server has RandR 1.5 and a spare output with a free CRTC; else why not.
    static QString unavailableReason();
    // The output property that marks an output as driven by this program.
    static constexpr const char* kMarkerProperty = "_LUMACASTER2_EXTENDED_DISPLAY";

    ~X11VirtualDisplay() override;
    const QString& name() const override { return name_; }
    quint32 displayID() const override { return displayID_; }
    // Where the monitor was placed, in desktop pixels.
    const QRect& geometry() const { return geometry_; }
    // The driver's name of the output that shows it ("DUMMY1", "HDMI-2").
    const QString& outputName() const { return outputName_; }

private:
    X11VirtualDisplay(QString name, quint32 displayID, QRect geometry, QString outputName)
        : name_(std::move(name)), displayID_(displayID), geometry_(geometry), outputName_(std::move(outputName))
    {
    }

    QString name_;
    quint32 displayID_;
    QRect geometry_;
    QString outputName_;
};

} // namespace lc
