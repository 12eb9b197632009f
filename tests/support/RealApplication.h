#pragma once

// The shipped lumacaster2 executable as a child of a test: its own fresh profile (HOME and XDG folders),
// an X server (the test run's, or a private desktop of the test's own), its output collected, and ways to
// find, photograph and click its windows.

#include "DesktopManagers.h"
#include "PrivateXServer.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace lc::test {

// An X server with a window manager (openbox) that only this test uses: tests that click and type run
// side by side without taking each other's pointer, focus or stacking order.
class PrivateDesktop {
public:
    explicit PrivateDesktop(QSize screenSize = QSize(PrivateXServer::kWidth, PrivateXServer::kHeight));
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // False when Xvfb or openbox is missing or does not come up (or the compositor LC_TEST_COMPOSITOR
    // asks for, see DesktopManagers).
    bool start();
    QString display() const { return server_.display(); }
    // Holds the window manager still (SIGSTOP) or lets it go on (SIGCONT): a window manager too busy to
    // answer for a while. False when it does not run.
    bool pauseWindowManager(bool paused) { return managers_.pauseWindowManager(paused); }
    // The X server goes away under its clients, as at the end of a session.
    void killServer() { server_.kill(); }

private:
    PrivateXServer server_;
    DesktopManagers managers_;
};

class RealApplication {
public:
    // How to start it: RealApplication(home, Launch().withSettings(json).onDisplay(desktop.display())).
    struct Launch {
        // Written first as the standard settings file when not empty.
        QByteArray settings;
        QStringList arguments;
        // The child's umask instead of the test's.
        std::optional<mode_t> umask;
        // The X display to run on ("" = the test run's).
        QString display;
        // Set in the child's environment (QT_SCALE_FACTOR=2, say).
        QProcessEnvironment environment;

        Launch& withSettings(QByteArray json) { settings = std::move(json); return *this; }
        Launch& withArguments(QStringList list) { arguments = std::move(list); return *this; }
        Launch& withUmask(mode_t mask) { umask = mask; return *this; }
        Launch& onDisplay(QString name) { display = std::move(name); return *this; }
        Launch& withVariable(const QString& name, const QString& value) { environment.insert(name, value); return *this; }
    };

    static QString executable();
    static QString screenshotFolder();
    // Writes `json` as the standard settings file of the profile in `home`, as `withSettings` does at launch.
    static void writeSettings(const QString& home, const QByteArray& json);

    // Starts the program with a profile in `home` (made when empty).
    explicit RealApplication(const QString& home, Launch launch = Launch());
    ~RealApplication();
    RealApplication(const RealApplication&) = delete;
    RealApplication& operator=(const RealApplication&) = delete;

    qint64 pid() const { return process_.processId(); }
    // Waits until the program printed `text` (its console log); false after 30 s.
    bool waitForOutput(const QString& text, int timeoutMs = 30000);
    QByteArray output();
    // Ends the run the way a logout does; true for a clean exit with status 0.
    bool terminate();
    // For a run that ends by itself (--help): true for a clean exit with status 0.
    bool waitForExit();

    // The X id of this program's top-level window titled `title`, or empty.
    QString window(const QString& title) const;
    // All of them, bottom of the stack first.
    QStringList windows(const QString& title) const;
    // The X id of the window titled `title` once the program has shown it (it is mapped); empty after
    // `timeoutMs`.
    QString waitForWindow(const QString& title, int timeoutMs = 20000) const;
    // The sheet (a window-modal dialog) shown over the window `windowId` once it is mapped; empty after
    // `timeoutMs`.
    QString waitForSheet(const QString& windowId, int timeoutMs = 20000) const;
    // True once the window `windowId` is no longer shown (unmapped or destroyed); false after `timeoutMs`.
    bool waitForWindowGone(const QString& windowId, int timeoutMs = 20000) const;
    // The window's frame on the screen, or empty.
    QRect geometry(const QString& windowId) const;
    // Grabs the window titled `title` until `ready` accepts the picture; saves it as `file` in the
    // screenshot folder.
    QImage screenshot(const QString& title, const QString& file, const std::function<bool(const QImage&)>& ready) const;
    // Saves the whole screen as `file` in the screenshot folder.
    bool screenshotOfScreen(const QString& file) const;

    // Real input through the X server (xdotool): a click at `point` inside the window, typed text, keys.
    bool click(const QString& windowId, QPoint point) const;
    bool type(const QString& windowId, const QString& text) const;
    bool key(const QString& windowId, const QString& keys) const;
    // Keys to whichever window has the keyboard now: a sheet over a window, which the window manager
    // keeps above it and gives the keyboard to, so the window itself cannot be activated.
    bool keyToFocus(const QString& keys) const;
    // Any other X tool on the program's display; its standard output, empty on failure.
    QString tool(const QString& program, const QStringList& arguments, int timeoutMs = 10000) const;

private:
    // This program's top-level windows whose title matches `title` (a regular expression), top of the
    // stack first.
    QStringList windowsMatching(const QString& title) const;
    bool isViewable(const QString& windowId) const;
    std::optional<QString> run(const QString& program, const QStringList& arguments, int timeoutMs = 10000) const;

    QProcess process_;
    QByteArray output_;
    QString display_;
};

// Pixels of exactly `colour` in `image`.
int countPixels(const QImage& image, QRgb colour);
// True when `image` holds more than one colour: a window's grab once something was drawn in it.
bool isPainted(const QImage& image);
// Runs a tool to its end and returns its standard output, empty on failure.
QString runTool(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

} // namespace lc::test
