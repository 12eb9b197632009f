#include "RealApplication.h"

#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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

RealApplication::RealApplication(const QString& home, const QByteArray& settings, const QStringList& arguments,
                                 std::optional<mode_t> umask)
{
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
    if (!settings.isEmpty()) {
        QDir().mkpath(home + "/config_home/Lumacaster2");
        QFile file(home + "/config_home/Lumacaster2/Lumacaster2.json");
        if (file.open(QIODevice::WriteOnly))
            file.write(settings);
    }
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    if (umask)
        process_.setChildProcessModifier([mask = *umask] { ::umask(mask); });
    process_.start(executable(), arguments);
}

RealApplication::~RealApplication()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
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
    if (!process_.waitForFinished(10000))
        return false;
    output();
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

QString RealApplication::window(const QString& title) const
{
    // Tests run in parallel on one X server: the title alone may name another test's window.
    const QString tree = runTool("xwininfo", {"-root", "-tree"});
    const QRegularExpression line("^\\s*(0x[0-9a-f]+) \"" + QRegularExpression::escape(title) + "\":",
                                  QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(tree); match.hasNext();) {
        const QString id = match.next().captured(1);
        if (runTool("xprop", {"-id", id, "_NET_WM_PID"}).trimmed().endsWith("= " + QString::number(process_.processId())))
            return id;
    }
    return {};
}

QRect RealApplication::geometry(const QString& windowId) const
{
    const QString info = runTool("xwininfo", {"-id", windowId});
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
            runTool("xdotool", {"windowactivate", "--sync", id});
            QProcess import;
            import.start("import", {"-window", id, path});
            if (!import.waitForFinished(10000) || import.exitCode() != 0)
                return false;
            image = QImage(path).convertToFormat(QImage::Format_RGB32);
            return !image.isNull() && ready(image);
        },
        20000);
    return image;
}

bool RealApplication::click(const QString& windowId, QPoint point) const
{
    QProcess tool;
    tool.start("xdotool", {"mousemove", "--window", windowId, QString::number(point.x()), QString::number(point.y()),
                           "click", "1"});
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

bool RealApplication::type(const QString& windowId, const QString& text) const
{
    QProcess tool;
    tool.start("xdotool", {"windowactivate", "--sync", windowId, "type", "--delay", "20", text});
    return tool.waitForFinished(20000) && tool.exitCode() == 0;
}

bool RealApplication::key(const QString& windowId, const QString& keys) const
{
    QProcess tool;
    tool.start("xdotool", {"windowactivate", "--sync", windowId, "key", keys});
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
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

QString runTool(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace lc::test
