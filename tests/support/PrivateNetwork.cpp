#include "PrivateNetwork.h"

#include <QProcess>

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace lc::test {

bool ip(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool enterPrivateNetwork(QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!qEnvironmentVariableIsSet("LC_TEST_SANDBOX"))
        return fail(QStringLiteral("needs the private network namespace of scripts/test"));
    if (::unshare(CLONE_NEWNET) != 0)
        return fail(QStringLiteral("unshare: ") + QString::fromLocal8Bit(std::strerror(errno)));
    const QList<QStringList> steps = {
        {"link", "set", "lo", "up"},
        {"link", "add", "lc-test0", "type", "veth", "peer", "name", "lc-test1"},
        {"addr", "add", "10.201.0.1/24", "dev", "lc-test0"},
        {"link", "set", "lc-test0", "up"},
        {"link", "set", "lc-test1", "up"},
        {"route", "add", "default", "dev", "lc-test0"},
    };
    for (const QStringList& step : steps)
        if (!ip(step))
            return fail(QStringLiteral("ip ") + step.join(QLatin1Char(' ')) + QStringLiteral(" failed"));
    return true;
}

} // namespace lc::test
