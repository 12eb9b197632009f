#include "TestXClient.h"

#include "TestUtil.h"

namespace lc::test {

TestXClient::TestXClient(const QStringList& windows)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(LC_TEST_XCLIENT), windows);
}

TestXClient::~TestXClient()
{
    process_.kill();
    process_.waitForFinished(5000);
}

bool TestXClient::waitReady()
{
    waitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; }, 20000);
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    if (!line.startsWith(QLatin1String("ready")))
        return false;
    for (const QString& item : line.split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1))
        ids_[item.section(QLatin1Char('='), 0, 0)] = item.section(QLatin1Char('='), 1).toUInt(nullptr, 16);
    return true;
}

QStringList TestXClient::events()
{
    process_.waitForReadyRead(0);
    while (process_.canReadLine())
        events_ << QString::fromUtf8(process_.readLine()).trimmed();
    return events_;
}

QString xclientWindow(const QString& name, const QString& windowClass, QRect rect, const QString& extra,
                      const QString& color)
{
    return QStringLiteral("name=%1;class=%2;instance=%3;color=%4;rect=%5,%6,%7,%8%9")
        .arg(name, windowClass, windowClass.toLower(), color)
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(extra.isEmpty() ? QString() : QLatin1Char(';') + extra);
}

} // namespace lc::test
