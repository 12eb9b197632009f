#include "PrivateXServer.h"

#include "TestUtil.h"

#include <QStandardPaths>

namespace lc::test {

QString waitForReportedDisplay(QProcess& server)
{
    QByteArray output;
    const bool reported = waitUntil(
        [&] {
            output += server.readAllStandardOutput();
            return output.contains('\n') || server.state() == QProcess::NotRunning;
        },
        30000);
    if (!reported || !output.contains('\n'))
        return {};
    return QLatin1Char(':') + QString::fromLatin1(output.left(output.indexOf('\n')).trimmed());
}

QProcessEnvironment environmentWithDisplay(const QString& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    return environment;
}

PrivateXServer::PrivateXServer(QStringList extraArguments, QSize screenSize)
    : extraArguments_(std::move(extraArguments)), screenSize_(screenSize)
{
}

PrivateXServer::~PrivateXServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

void PrivateXServer::kill()
{
    process_.kill();
    process_.waitForFinished(5000);
}

bool PrivateXServer::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
        return false;
    // Xvfb writes the display number it chose to standard output once it accepts clients.
    QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screenSize_.width()).arg(screenSize_.height()),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")};
    arguments += extraArguments_;
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(program, arguments);
    if (!process_.waitForStarted(10000))
        return false;
    display_ = waitForReportedDisplay(process_);
    return !display_.isEmpty();
}

QProcessEnvironment PrivateXServer::environment() const
{
    return environmentWithDisplay(display_);
}

std::optional<QString> runXTool(const PrivateXServer& server, const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(server.environment());
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace lc::test
