#include "PrivateXorg.h"
#include "PrivateXServer.h"

#include "TestUtil.h"

#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>

#include <unistd.h>

namespace lc::test {
namespace {

const char* kConfig = R"(Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x800" 83.50 1280 1352 1480 1680 800 803 809 831 -hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080" "1280x800"
    Virtual 3840 1080
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
EndSection
)";

} // namespace

PrivateXorg::~PrivateXorg()
{
    managers_.stop();
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

bool PrivateXorg::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xorg"));
    if (program.isEmpty() || geteuid() != 0 || !dir_.isValid() ||
        !QFile::exists(QStringLiteral("/usr/lib/xorg/modules/drivers/dummy_drv.so")))
        return false;
    QFile config(dir_.filePath(QStringLiteral("xorg.conf")));
    if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) < 0)
        return false;
    config.close();
    // Xorg writes the display number it chose to the given descriptor once it accepts clients.
    const QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-config"),
                                config.fileName(), QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-logfile"),
                                dir_.filePath(QStringLiteral("xorg.log"))};
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(dir_.filePath(QStringLiteral("stderr.log")));
    process_.start(program, arguments);
    if (!process_.waitForStarted(10000))
        return false;
    display_ = waitForReportedDisplay(process_);
    return !display_.isEmpty();
}

bool PrivateXorg::startWindowManager()
{
    return !display_.isEmpty() && managers_.start(environment());
}

QStringList PrivateXorg::enabledOutputs() const
{
    QStringList result;
    const QRegularExpression line(QStringLiteral("^(\\S+) (?:dis)?connected (?:primary )?(\\d+x\\d+\\+\\d+\\+\\d+)"),
                                  QRegularExpression::MultilineOption);
    const QString output = run(QStringLiteral("xrandr"), {}).value_or(QString());
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto match = it.next();
        result << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    return result;
}

QProcessEnvironment PrivateXorg::environment() const
{
    return environmentWithDisplay(display_);
}

std::optional<QString> PrivateXorg::run(const QString& program, const QStringList& arguments) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QStringList PrivateXorg::monitors() const
{
    QStringList lines = run(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")})
                            .value_or(QString())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst(); // "Monitors: N"
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

std::optional<QSize> PrivateXorg::screenSize() const
{
    const QString output = run(QStringLiteral("xrandr"), {}).value_or(QString());
    const auto match = QRegularExpression(QStringLiteral("current (\\d+) x (\\d+)")).match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

} // namespace lc::test
