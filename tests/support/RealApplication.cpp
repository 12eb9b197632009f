#include "RealApplication.h"

#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace lc::test {

QString RealApplication::executable()
{
    return QStringLiteral(LC_BINARY_DIR "/src/app/lumacaster2");
}

QString RealApplication::screenshotFolder()
{
    return QStringLiteral(LC_BINARY_DIR "/test-screenshots");
}

PrivateDesktop::PrivateDesktop(QSize screenSize) : server_({}, screenSize) {}

namespace {

// How long xdotool may wait for the window manager to bring a window to the front: openbox answers within
// milliseconds, but on a machine running eight end-to-end tests at once it has been seen to take over ten
// seconds.
constexpr int kActivationLimitMs = 30000;

} // namespace

bool PrivateDesktop::start()
{
    return server_.start() && managers_.start(server_.environment());
}

void RealApplication::writeSettings(const QString& home, const QByteArray& json)
{
    QDir().mkpath(home + "/config_home/Lumacaster2");
    QFile file(home + "/config_home/Lumacaster2/Lumacaster2.json");
    if (file.open(QIODevice::WriteOnly))
        file.write(json);
}

RealApplication::RealApplication(const QString& home, Launch launch) : display_(std::move(launch.display))
{
    const QByteArray& settings = launch.settings;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(variable, home + "/" + QString::fromLatin1(variable).mid(4).toLower());
    // The session's runtime folder exists and is private, as logind makes it.
    const QString runtime = home + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    if (!display_.isEmpty())
        environment.insert("DISPLAY", display_);
    environment.insert(launch.environment);
    if (!settings.isEmpty())
        writeSettings(home, settings);
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    if (launch.umask)
        process_.setChildProcessModifier([mask = *launch.umask] { ::umask(mask); });
    process_.start(executable(), launch.arguments);
}

RealApplication::~RealApplication()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // A text the interface asked for and the table lacks shows as its bare key: every run checks.
    static const QRegularExpression missing(QStringLiteral("\\[Localization\\] no text for key \\S+"));
    QStringList keys;
    for (auto match = missing.globalMatch(QString::fromUtf8(output())); match.hasNext();)
        keys << match.next().captured();
    keys.removeDuplicates();
    if (!keys.isEmpty())
        ADD_FAILURE() << keys.join('\n').toStdString();
}

QByteArray RealApplication::output()
{
    output_ += process_.readAll();
    return output_;
}

bool RealApplication::waitForOutput(const QString& text, int timeoutMs)
{
    return waitUntil([&] { return output().contains(text.toUtf8()); }, timeoutMs);
}

bool RealApplication::terminate()
{
    process_.terminate();
    return waitForExit();
}

bool RealApplication::waitForExit()
{
    // The program may have ended already, seen while the test's events were pumped (a tool's run pumps
    // them, and a program quit by the tool's key can end before the tool does): Qt's wait answers false
    // for a process that is no longer running.
    if (process_.error() == QProcess::FailedToStart)
        return false;
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(10000))
        return false;
    output();
    if (process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0)
        return true;
    // The caller's assertion only sees false: say how the program ended.
    std::fprintf(stderr, "the program ended %s %d\n",
                 process_.exitStatus() == QProcess::CrashExit ? "on signal" : "with status", process_.exitCode());
    return false;
}

QString RealApplication::tool(const QString& program, const QStringList& arguments, int timeoutMs) const
{
    return run(program, arguments, timeoutMs).value_or(QString());
}

std::optional<QString> RealApplication::run(const QString& program, const QStringList& arguments, int timeoutMs) const
{
    QProcess process;
    if (!display_.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display_);
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    // The test's own peers (the fake board among them) answer on this thread: waiting must not stop them, or
    // a window manager that is slow to bring a window forward makes the program lose the board's heartbeat.
    if (!waitForProcess(process, timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool RealApplication::screenshotOfScreen(const QString& file) const
{
    QDir().mkpath(screenshotFolder());
    const QString path = screenshotFolder() + "/" + file;
    tool("import", {"-window", "root", path}, 20000);
    return QFile::exists(path);
}

QString RealApplication::window(const QString& title) const
{
    const QStringList all = windows(title);
    return all.isEmpty() ? QString() : all.front();
}

QString RealApplication::waitForWindow(const QString& title, int timeoutMs) const
{
    // Shown: mapped, which under a window manager means it has taken the window in (a window moved
    // before that is placed anew when the manager maps it).
    QString id;
    return waitUntil([&] { return !(id = window(title)).isEmpty() && isViewable(id); }, timeoutMs) ? id : QString();
}

bool RealApplication::isViewable(const QString& windowId) const
{
    return tool("xwininfo", {"-id", windowId}).contains(QLatin1String("Map State: IsViewable"));
}

QStringList RealApplication::windows(const QString& title) const
{
    QStringList found = windowsMatching(QRegularExpression::escape(title));
    std::reverse(found.begin(), found.end());
    return found;
}

QStringList RealApplication::windowsMatching(const QString& title) const
{
    // Tests may share an X server: the title alone may name another test's window.
    const QString tree = tool("xwininfo", {"-root", "-tree"});
    const QRegularExpression line("^\\s*(0x[0-9a-f]+) \"" + title + "\":", QRegularExpression::MultilineOption);
    QStringList found;
    for (auto match = line.globalMatch(tree); match.hasNext();) {
        const QString id = match.next().captured(1);
        if (tool("xprop", {"-id", id, "_NET_WM_PID"}).trimmed().endsWith("= " + QString::number(process_.processId())))
            found.append(id); // xwininfo lists the top of the stack first
    }
    return found;
}

bool RealApplication::waitForWindowGone(const QString& windowId, int timeoutMs) const
{
    return waitUntil([&] { return !isViewable(windowId); }, timeoutMs);
}

QString RealApplication::waitForSheet(const QString& windowId, int timeoutMs) const
{
    bool ok = false;
    const qulonglong owner = windowId.toULongLong(&ok, 0);
    QString sheet;
    waitUntil(
        [&] {
            for (const QString& id : windowsMatching(QStringLiteral("[^\"]*"))) {
                const QString transientFor = tool("xprop", {"-id", id, "WM_TRANSIENT_FOR"});
                const qsizetype at = transientFor.indexOf(QLatin1String("window id # "));
                if (at < 0 || transientFor.mid(at + 12).trimmed().toULongLong(nullptr, 0) != owner)
                    continue;
                if (isViewable(id)) {
                    sheet = id;
                    return true;
                }
            }
            return false;
        },
        ok ? timeoutMs : 0);
    return sheet;
}

QRect RealApplication::geometry(const QString& windowId) const
{
    const QString info = tool("xwininfo", {"-id", windowId});
    const auto value = [&](const char* name) {
        const QRegularExpression pattern(QString::fromLatin1(name) + ":\\s+(-?\\d+)");
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

QImage RealApplication::screenshot(const QString& title, const QString& file,
                                   const std::function<bool(const QImage&)>& ready) const
{
    QDir().mkpath(screenshotFolder());
    const QString path = screenshotFolder() + "/" + file;
    QImage image;
    waitUntil(
        [&] {
            const QString id = window(title);
            if (id.isEmpty())
                return false;
            // Other tests' windows share the X server: this one comes to the front to be grabbed.
            tool("xdotool", {"windowactivate", "--sync", id});
            tool("import", {"-window", id, path}, 20000);
            if (!QFile::exists(path))
                return false;
            image = QImage(path).convertToFormat(QImage::Format_RGB32);
            return !image.isNull() && ready(image);
        },
        20000);
    return image;
}

bool RealApplication::click(const QString& windowId, QPoint point) const
{
    return run("xdotool", {"windowactivate", "--sync", windowId, "mousemove", "--window", windowId,
                           QString::number(point.x()), QString::number(point.y()), "click", "1"},
               kActivationLimitMs)
        .has_value();
}

bool RealApplication::type(const QString& windowId, const QString& text) const
{
    return run("xdotool", {"windowactivate", "--sync", windowId, "type", "--delay", "20", text}, kActivationLimitMs + 10000)
        .has_value();
}

bool RealApplication::key(const QString& windowId, const QString& keys) const
{
    return run("xdotool", {"windowactivate", "--sync", windowId, "key", keys}, kActivationLimitMs).has_value();
}

bool RealApplication::keyToFocus(const QString& keys) const
{
    return run("xdotool", {"key", keys}).has_value();
}

int countPixels(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += (line[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return count;
}

bool isPainted(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0) & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != first)
                return true;
    return false;
}

QString runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace lc::test
