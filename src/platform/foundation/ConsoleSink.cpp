#include "platform/foundation/ConsoleSink.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cerrno>
#include <mutex>

#include <unistd.h>

namespace lc {
namespace {

class GatheringSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    ~GatheringSink() override
    {
        std::lock_guard lock(mutex_);
        writeOut();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override
    {
        formatter_->format(message, gathered_);
        if (gathered_.size() >= ConsoleSink::kPieceBytes)
            writeOut();
    }

    void flush_() override { writeOut(); }

private:
    void writeOut()
    {
        const char* data = gathered_.data();
        std::size_t left = gathered_.size();
        while (left > 0) {
            const ssize_t written = ::write(STDERR_FILENO, data, left);
            if (written < 0 && errno == EINTR)
                continue;
            // A console that went away takes nothing more; the lines are dropped rather than held.
            if (written <= 0)
                break;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        gathered_.clear();
    }

    spdlog::memory_buf_t gathered_;
};

} // namespace

spdlog::sink_ptr ConsoleSink::make()
{
    if (::isatty(STDERR_FILENO))
        return std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    auto sink = std::make_shared<GatheringSink>();
    // Written out before the main thread waits: what it logged is out while the program is idle.
    if (QCoreApplication* application = QCoreApplication::instance();
        application && QThread::currentThread() == application->thread()) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            std::weak_ptr<GatheringSink> weak = sink;
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [weak] {
                if (const auto gathering = weak.lock())
                    gathering->flush();
            });
        }
    }
    return sink;
}

} // namespace lc
