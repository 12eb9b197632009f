#include "FuzzSupport.h"

#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <spdlog/sinks/null_sink.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace lc::fuzz {

void quietLogs()
{
    auto logger = std::make_shared<spdlog::logger>("fuzz", std::make_shared<spdlog::sinks::null_sink_mt>());
    logger->set_level(spdlog::level::trace);
    Log::setLogger(std::move(logger));
}

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "lumacaster2-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
}

void drainMainQueue()
{
    if (!QCoreApplication::instance())
        return;
    // Work posted by posted work waits for the next round; the chains in the code are a few links long.
    for (int round = 0; round < 16; ++round)
        QCoreApplication::sendPostedEvents();
}

void turnUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer guard(10000);
    while (!done() && !guard.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QCoreApplication::sendPostedEvents();
    }
    drainMainQueue();
}

QTcpServer& loopbackServer()
{
    static QTcpServer* server = [] {
        auto* made = new QTcpServer;
        if (!made->listen(QHostAddress::LocalHost)) {
            std::fprintf(stderr, "fuzz: cannot listen on loopback\n");
            std::abort();
        }
        return made;
    }();
    return *server;
}

QString scratchDirectory()
{
    static QTemporaryDir* directory = [] {
        // Memory-backed when the machine has it: some targets write a file for every input.
        const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        auto* made = new QTemporaryDir(base + QStringLiteral("/lumacaster2-fuzz-XXXXXX"));
        if (!made->isValid()) {
            std::fprintf(stderr, "fuzz: no scratch folder\n");
            std::abort();
        }
        std::atexit([] { delete directory; });
        return made;
    }();
    return directory->path();
}

std::vector<QByteArray> lengthPrefixedMessages(const uint8_t* data, size_t size)
{
    std::vector<QByteArray> messages;
    InputReader reader(data, size);
    while (!reader.atEnd()) {
        const uint32_t length = reader.u32();
        messages.push_back(reader.bytes(length));
    }
    return messages;
}

QByteArray lengthPrefixed(const std::vector<QByteArray>& messages)
{
    QByteArray out;
    for (const QByteArray& message : messages) {
        const auto length = static_cast<uint32_t>(message.size());
        for (int shift = 0; shift < 32; shift += 8)
            out.append(static_cast<char>((length >> shift) & 0xFF));
        out.append(message);
    }
    return out;
}

uint8_t InputReader::byte()
{
    return offset_ < size_ ? data_[offset_++] : 0;
}

uint32_t InputReader::u32()
{
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<uint32_t>(byte()) << shift;
    return value;
}

QByteArray InputReader::bytes(size_t count)
{
    const size_t available = offset_ < size_ ? size_ - offset_ : 0;
    const size_t taken = count < available ? count : available;
    QByteArray out(reinterpret_cast<const char*>(data_ + offset_), static_cast<qsizetype>(taken));
    offset_ += taken;
    return out;
}

QByteArray InputReader::rest()
{
    return bytes(size_ - std::min(offset_, size_));
}

void broken(const char* condition, const char* file, int line, const QString& detail)
{
    std::fprintf(stderr, "\n==fuzz== property broken at %s:%d: %s\n==fuzz== %s\n", file, line, condition,
                 detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace lc::fuzz
