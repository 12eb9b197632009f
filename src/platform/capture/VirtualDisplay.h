#pragma once

// An extra monitor made by the program: the extended display a cast shows on the board. On X11 it is
// a named RandR monitor on spare framebuffer, the screen grown when the framebuffer has no room; the
// desktop and Qt then see one more screen. The monitor exists while its VirtualDisplay lives.

#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace lc {

struct VirtualDisplayMode {
    quint32 width = 0;
    quint32 height = 0;
    double refreshRate = 0;
    bool operator==(const VirtualDisplayMode&) const = default;
};

struct VirtualDisplayDescriptor {
    QString name;
    quint32 maxPixelsWide = 0;
    quint32 maxPixelsHigh = 0;
    QSizeF sizeInMillimeters;
    quint32 productID = 0;
    quint32 vendorID = 0;
    quint32 serialNum = 0;
    int hiDPI = 0;
    std::vector<VirtualDisplayMode> modes;
};

class VirtualDisplay {
public:
    // Removes the monitor and gives back framebuffer it added.
    virtual ~VirtualDisplay() = default;
    virtual const QString& name() const = 0;
    // The id the screen source lists the monitor's display with (0 while unknown).
    virtual quint32 displayID() const = 0;
};

} // namespace lc
