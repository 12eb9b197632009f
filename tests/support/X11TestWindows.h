#pragma once

// Real X11 programs for capture tests (xterm, xlogo), started and ended by the test, and a helper
// that waits until a screen source lists a program's window.

#include "platform/capture/ScreenSource.h"
#include "RealApplication.h"

#include <QProcess>
#include <QStringList>

#include <memory>
#include <optional>

namespace lc::test {

// Why X11 capture cannot be tested here, or empty when it can.
QString x11CaptureUnavailable(const QStringList& programs);

// A desktop (Xvfb and openbox) that only this test process captures: $DISPLAY names it until the
// object ends. Tests that read pixels use one, so no other test's window can lie over theirs.
class PrivateCaptureDesktop {
public:
    PrivateCaptureDesktop() = default;
    ~PrivateCaptureDesktop();
    PrivateCaptureDesktop(const PrivateCaptureDesktop&) = delete;
    PrivateCaptureDesktop& operator=(const PrivateCaptureDesktop&) = delete;

    // Starts the desktop and checks that `programs` are installed: why capture cannot be tested, or
    // empty when it can.
    QString start(const QStringList& programs);
    QString display() const { return desktop_.display(); }
    void killServer() { desktop_.killServer(); }

private:
    PrivateDesktop desktop_;
    std::optional<QByteArray> previousDisplay_;
};

class X11TestWindow {
public:
    // Starts `program` with `arguments` on $DISPLAY. Programs that do not publish their process id
    // (xlogo) are found by `title` instead, which the test makes unique.
    X11TestWindow(const QString& program, const QStringList& arguments, QString title = {});
    ~X11TestWindow();
    qint64 processId() const { return process_.processId(); }
    // Waits until `source` lists a window of this process; none after the time limit.
    std::optional<CaptureWindow> waitForWindow(ScreenSource& source, int timeoutMs = 10000);

private:
    QProcess process_;
    QString title_;
};

// A window title no other test process uses.
QString uniqueTitle(const QString& stem);

// The content a source lists now (waits for its answer); none when it failed.
std::optional<ShareableContent> contentNow(ScreenSource& source);

} // namespace lc::test
