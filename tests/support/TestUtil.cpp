#include "TestUtil.h"

#include "SuiteAudit.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

namespace lc::test {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool settle()
{
    bool done = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&done] { done = true; }, Qt::QueuedConnection);
    return waitUntil([&] { return done; });
}

void pump(int ms)
{
    QDeadlineTimer deadline(ms);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (!deadline.hasExpired());
}

bool waitForProcess(QProcess& process, int timeoutMs)
{
    const bool ended = waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    return ended && process.error() != QProcess::FailedToStart;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
}

QJsonArray zipEntries(const QString& archive)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "print(json.dumps([[i.filename, i.compress_type, z.read(i).decode()] for i in z.infolist()]))\n"),
                  archive});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
    std::vector<std::string> snapshot()
    {
        std::lock_guard lock(mutex_);
        return lines;
    }

protected:
    std::vector<std::string> lines;

    void sink_it_(const spdlog::details::log_msg& message) override
    {
        lines.emplace_back(message.payload.begin(), message.payload.end());
    }
    void flush_() override {}
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>())
{
    // The program's own kind of logger, so that captured lines are masked as the program's are; the kept
    // log file (SuiteAudit.h) goes on seeing every line.
    std::vector<spdlog::sink_ptr> sinks = keptLogSinks();
    sinks.push_back(sink_);
    Log::setLogger(Log::makeLogger(std::move(sinks)));
}

LogCapture::~LogCapture()
{
    installTestLogging();
}

std::vector<std::string> LogCapture::lines() const
{
    return sink_->snapshot();
}

bool LogCapture::contains(const std::string& text) const
{
    for (const auto& line : lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace lc::test
