#pragma once

// An Xorg server of the test's own with the dummy video driver: a 1920x1080 monitor on a screen that
// can grow, and RandR 1.5 monitors that Qt and the desktop see as screens (Xvfb accepts new monitors
// but never lists them). Needs root and the Xorg dummy driver; tests skip without them.

#include "DesktopManagers.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace lc::test {

class PrivateXorg {
public:
    PrivateXorg() = default;
    ~PrivateXorg();
    PrivateXorg(const PrivateXorg&) = delete;
    PrivateXorg& operator=(const PrivateXorg&) = delete;

    // Starts the server and waits until it reports its display number. False when it cannot run here.
    bool start();
    // Starts openbox on the server and waits until it manages windows (and the compositor asked for, see
    // DesktopManagers). False when it cannot.
    bool startWindowManager();
    // ":N" once started.
    QString display() const { return display_; }
    QProcessEnvironment environment() const;
    // `xrandr --listmonitors` lines after the header: "0: +*DUMMY0 1920/508x1080/286+0+0  DUMMY0".
    QStringList monitors() const;
    // The screen's current size from `xrandr`.
    std::optional<QSize> screenSize() const;
    std::optional<QString> run(const QString& program, const QStringList& arguments) const;
    // The outputs that show a picture now (have a CRTC), with where: "DUMMY1 1280x720+1920+0".
    QStringList enabledOutputs() const;

    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 1080;

private:
    QTemporaryDir dir_;
    QProcess process_;
    DesktopManagers managers_;
    QString display_;
};

} // namespace lc::test
