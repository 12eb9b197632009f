#pragma once

// The shipped lumacaster2 executable as a child of a test: its own fresh profile (HOME and XDG folders),
// the test run's X server, its output collected, and ways to find, photograph and click its windows.

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace lc::test {

class RealApplication {
public:
    static QString executable();
    static QString screenshotFolder();

    // Starts the program with a profile in `home` (made when empty); `settings` is written first as the
    // standard settings file when not empty. With `umask` the child runs under that mask instead of the test's.
    explicit RealApplication(const QString& home, const QByteArray& settings = {}, const QStringList& arguments = {},
                             std::optional<mode_t> umask = std::nullopt);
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
    // The window's frame on the screen, or empty.
    QRect geometry(const QString& windowId) const;
    // Grabs the window titled `title` until `ready` accepts the picture; saves it as `file` in the
    // screenshot folder.
    QImage screenshot(const QString& title, const QString& file, const std::function<bool(const QImage&)>& ready) const;

    // Real input through the X server (xdotool): a click at `point` inside the window, typed text, keys.
    bool click(const QString& windowId, QPoint point) const;
    bool type(const QString& windowId, const QString& text) const;
    bool key(const QString& windowId, const QString& keys) const;

private:
    QProcess process_;
    QByteArray output_;
};

// Pixels of exactly `colour` in `image`.
int countPixels(const QImage& image, QRgb colour);
// Runs a tool to its end and returns its standard output, empty on failure.
QString runTool(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

} // namespace lc::test
