#include "app/mediaserver/FileBodyServer.h"

#include "app/mediaserver/ConnectionStream.h"

#include <array>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lc {
namespace {

void setTimeout(int sock, int option, time_t seconds, time_t microseconds)
{
    timeval value{};
    value.tv_sec = seconds;
    value.tv_usec = static_cast<suseconds_t>(microseconds);
    ::setsockopt(sock, SOL_SOCKET, option, &value, sizeof value);
}

// The way without a stream of ours: through a buffer.
bool copyFromFile(httplib::DataSink& sink, const ReadOnlyFile& file, std::uint64_t offset, std::size_t wanted)
{
    std::array<char, 64 * 1024> buffer;
    const ssize_t got = ::pread(file.fd(), buffer.data(), std::min(wanted, buffer.size()), static_cast<off_t>(offset));
    if (got <= 0)
        return false; // the file shrank or failed: the connection ends short
    return sink.write(buffer.data(), static_cast<std::size_t>(got));
}

} // namespace

ReadOnlyFile::ReadOnlyFile(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC))
{
    struct stat status {};
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
        length_ = static_cast<std::uint64_t>(status.st_size);
        return;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FileBodyServer::FileBodyServer() : stopEvent_(::eventfd(0, EFD_CLOEXEC))
{
    // A connection's socket starts with the listening socket's options (Linux copies them when it takes
    // the connection in, before accept), so they are given to the listening socket as it is made rather
    // than to each connection: read and write timeouts (as set before binding; the connection's stream
    // waits as long for its socket), and the headers sent as they are written, so that a short body
    // following them is not held back.
    set_tcp_nodelay(true);
    set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        setTimeout(sock, SO_RCVTIMEO, read_timeout_sec_, read_timeout_usec_);
        setTimeout(sock, SO_SNDTIMEO, write_timeout_sec_, write_timeout_usec_);
    });
}

FileBodyServer::~FileBodyServer()
{
    if (stopEvent_ >= 0)
        ::close(stopEvent_);
    const socket_t listening = svr_sock_.exchange(INVALID_SOCKET);
    if (listening != INVALID_SOCKET)
        ::close(listening);
}

void FileBodyServer::setFileBody(httplib::Response& res, std::shared_ptr<const ReadOnlyFile> file,
                                 std::uint64_t first, std::uint64_t count, const char* contentType)
{
    if (count == 0) {
        res.set_content(std::string(), contentType);
        return;
    }
    res.set_content_provider(static_cast<std::size_t>(count), contentType,
                             [file = std::move(file), first](std::size_t offset, std::size_t wanted,
                                                             httplib::DataSink& sink) {
                                 if (ConnectionStream* stream = ConnectionStream::current())
                                     return stream->sendFromFile(sink, file->fd(), first + offset, wanted);
                                 return copyFromFile(sink, *file, first + offset, wanted);
                             });
}

} // namespace lc
