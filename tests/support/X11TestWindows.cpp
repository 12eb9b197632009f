#include "X11TestWindows.h"

#include "TestUtil.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace lc::test {

QString x11CaptureUnavailable(const QStringList& programs)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X server (scripts/test starts one)");
    for (const QString& program : programs)
        if (QStandardPaths::findExecutable(program).isEmpty())
            return program + QStringLiteral(" is not installed (scripts/deps installs it)");
    return {};
}

PrivateCaptureDesktop::~PrivateCaptureDesktop()
{
    if (!previousDisplay_)
        return;
    if (previousDisplay_->isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", *previousDisplay_);
}

QString PrivateCaptureDesktop::start(const QStringList& programs)
{
    if (!desktop_.start())
        return QStringLiteral("no Xvfb or openbox here (scripts/deps installs them)");
    previousDisplay_ = qgetenv("DISPLAY");
    qputenv("DISPLAY", desktop_.display().toUtf8());
    return x11CaptureUnavailable(programs);
}

QString uniqueTitle(const QString& stem)
{
    static int counter = 0;
    return QStringLiteral("%1-%2-%3").arg(stem).arg(QCoreApplication::applicationPid()).arg(++counter);
}

X11TestWindow::X11TestWindow(const QString& program, const QStringList& arguments, QString title)
    : title_(std::move(title))
{
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    process_.waitForStarted();
}

X11TestWindow::~X11TestWindow()
{
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::optional<ShareableContent> contentNow(ScreenSource& source)
{
    bool answered = false;
    std::optional<ShareableContent> result;
    source.getShareableContent(false, true, [&](std::optional<ShareableContent> content, const CaptureError&) {
        result = std::move(content);
        answered = true;
    });
    waitUntil([&] { return answered; }, 10000);
    return result;
}

std::optional<CaptureWindow> X11TestWindow::waitForWindow(ScreenSource& source, int timeoutMs)
{
    std::optional<CaptureWindow> found;
    waitUntil(
        [&] {
            const auto content = contentNow(source);
            if (!content)
                return false;
            for (const CaptureWindow& window : content->windows) {
                const bool ours = title_.isEmpty()
                                      ? window.owningApplication && window.owningApplication->processID == processId()
                                      : window.title == title_;
                if (ours && window.frame.width() > 1)
                    found = window;
            }
            return found.has_value();
        },
        timeoutMs);
    return found;
}

} // namespace lc::test
