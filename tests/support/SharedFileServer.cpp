#include "SharedFileServer.h"

#include <httplib.h>

#include <QFile>
#include <QList>

#include <condition_variable>
#include <thread>

namespace lc::test {

namespace {

constexpr qint64 kChunkBytes = 1024 * 1024;

} // namespace

struct SharedFileServer::Server {
    httplib::Server http;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
};

SharedFileServer::SharedFileServer() : server_(std::make_unique<Server>()) {}

SharedFileServer::~SharedFileServer()
{
    stop();
}

QByteArray SharedFileServer::pattern(qint64 offset, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    // The pattern repeats every 251 bytes.
    qint64 value = (offset % 251 * 31 + 7) % 251;
    for (qint64 i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>(value);
        value = (value + 31) % 251;
    }
    return bytes;
}

bool SharedFileServer::start(const QString& address)
{
    address_ = address;
    server_->http.Get(".*", [this](const httplib::Request& in, httplib::Response& out) {
        File file;
        {
            std::lock_guard lock(mutex_);
            // The target as the client wrote it: "a%2Fb" and "a/b" are different files.
            ++requests_[in.target];
            const auto found = files_.find(in.target);
            targets_.append(QString::fromStdString(in.target));
            if (found == files_.end()) {
                out.status = 404;
                out.set_content("no such file", "text/plain");
                return;
            }
            file = found->second;
        }
        out.status = file.status;
        if (!file.location.isEmpty()) {
            out.set_header("Location", file.location.toStdString());
            return;
        }
        if (file.endless) {
            auto block = std::make_shared<QByteArray>(pattern(0, kChunkBytes));
            out.set_chunked_content_provider("application/octet-stream", [this, block](size_t, httplib::DataSink& sink) {
                {
                    std::lock_guard lock(server_->mutex);
                    if (server_->stopped)
                        return false;
                }
                if (!sink.write(block->constData(), static_cast<size_t>(block->size())))
                    return false;
                bytesSent_ += block->size();
                return true;
            });
            return;
        }
        const qint64 length = file.generatedBytes >= 0 ? file.generatedBytes : file.body.size();
        if (length == 0) {
            out.set_content("", "application/octet-stream");
            return;
        }
        // One period of the pattern, a whole number of times in a chunk, is copied instead of computed.
        auto block = std::make_shared<QByteArray>(file.generatedBytes >= 0 ? pattern(0, 251 * 4096) : file.body);
        out.set_content_provider(
            static_cast<size_t>(length), "application/octet-stream",
            [this, file, block, length](size_t offset, size_t, httplib::DataSink& sink) {
                qint64 sendable = std::min<qint64>(kChunkBytes, length - static_cast<qint64>(offset));
                if (file.stallAfterBytes >= 0 && static_cast<qint64>(offset) + sendable > file.stallAfterBytes)
                    sendable = file.stallAfterBytes - static_cast<qint64>(offset);
                if (sendable <= 0) {
                    // Stalled: nothing more until the server stops.
                    std::unique_lock lock(server_->mutex);
                    server_->stopping.wait(lock, [this] { return server_->stopped; });
                    return false;
                }
                const char* data;
                QByteArray slice;
                if (file.generatedBytes >= 0) {
                    const qint64 start = static_cast<qint64>(offset) % 251;
                    sendable = std::min<qint64>(sendable, block->size() - start);
                    data = block->constData() + start;
                } else {
                    data = block->constData() + offset;
                }
                if (!sink.write(data, static_cast<size_t>(sendable)))
                    return false;
                bytesSent_ += sendable;
                return true;
            });
    });
    server_->http.set_keep_alive_max_count(1);
    port_ = server_->http.bind_to_any_port(address.toStdString());
    if (port_ <= 0)
        return false;
    server_->thread = std::thread([this] { server_->http.listen_after_bind(); });
    while (!server_->http.is_running())
        std::this_thread::yield();
    return true;
}

void SharedFileServer::stop()
{
    {
        std::lock_guard lock(server_->mutex);
        server_->stopped = true;
    }
    server_->stopping.notify_all();
    if (server_->thread.joinable()) {
        server_->http.stop();
        server_->thread.join();
    }
}

QString SharedFileServer::url(const QString& path) const
{
    return QStringLiteral("http://%1:%2%3").arg(address_).arg(port_).arg(path);
}

void SharedFileServer::serve(const QString& path, File file)
{
    std::lock_guard lock(mutex_);
    files_[path.toStdString()] = std::move(file);
}

int SharedFileServer::requests(const QString& path) const
{
    std::lock_guard lock(mutex_);
    const auto found = requests_.find(path.toStdString());
    return found == requests_.end() ? 0 : found->second;
}

QStringList SharedFileServer::targets() const
{
    std::lock_guard lock(mutex_);
    return targets_;
}

qint64 SharedFileServer::socketBufferBytes()
{
    qint64 total = 0;
    for (const char* setting : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        QFile file(QString::fromLatin1(setting));
        const QList<QByteArray> sizes = file.open(QIODevice::ReadOnly) ? file.readAll().simplified().split(' ') : QList<QByteArray>();
        total += sizes.size() == 3 ? sizes[2].toLongLong() : 8 * 1024 * 1024;
    }
    return total;
}

} // namespace lc::test
