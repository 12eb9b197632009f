#include "TestCamera.h"

#include "TestUtil.h"

#include <QRegularExpression>

namespace lc::test {

TestCamera::TestCamera(QString name, QString node, QColor colour, QSize size, int fps)
    : name_(std::move(name)), node_(std::move(node)), colour_(colour), size_(size), fps_(fps)
{
}

TestCamera::~TestCamera()
{
    stop();
}

bool TestCamera::start()
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromUtf8(LC_TEST_CAMERA),
                   {"--name", name_, "--node", node_, "--colour", colour_.name().mid(1), "--size",
                    QStringLiteral("%1x%2").arg(size_.width()).arg(size_.height()), "--fps", QString::number(fps_)});
    if (!process_.waitForStarted(10000))
        return false;
    return waitUntil([this] { return output().contains(QStringLiteral("published ")); }, 20000);
}

void TestCamera::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel();
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void TestCamera::read()
{
    output_ += process_.readAllStandardOutput();
}

QString TestCamera::output()
{
    read();
    return QString::fromUtf8(output_);
}

int TestCamera::consumers()
{
    const QString text = output();
    const qsizetype at = text.lastIndexOf(QStringLiteral("consumers "));
    if (at < 0)
        return -1;
    return text.mid(at + 10, text.indexOf(QLatin1Char('\n'), at) - at - 10).toInt();
}

} // namespace lc::test
