#pragma once

// cpp-httplib's server with two things changed: how connections are taken, and how a file body is sent.
// Everything else (request parsing, routing, the library's own 416 answers, headers, keep-alive) stays
// the library's.
//
// Connections: the library accepts on one thread and hands each connection to a pool thread, so every
// request waits for two threads to wake, and the pool's threads take turns. Here each serving thread
// accepts a connection itself and serves it on the spot, as a web server's worker does, and the same
// thread takes the next one while it is free. Start with serve() and end with stopServing(), not the
// library's listen() and stop().
//
// File bodies: each connection runs on a stream of ours instead of the library's socket stream. The
// body's content provider hands the library's sink a placeholder of the span's length; the connection's
// stream, which knows the placeholder, sends the file's bytes in its place with sendfile(2), from the
// page cache to the socket and never through a buffer of ours. A body provider that runs on any other
// stream falls back to reading the file through a buffer.

#include <httplib.h>

#include <cstdint>
#include <memory>

namespace lc {

// A file descriptor opened for reading, closed with the last body that sends from it.
class ReadOnlyFile {
public:
    // Opens `path`; `isOpen()` is false when it cannot be opened or is not a regular file.
    explicit ReadOnlyFile(const char* path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    std::uint64_t length() const { return length_; }

private:
    int fd_ = -1;
    std::uint64_t length_ = 0;
};

// A socket's address as accept(2) and getsockname(2) give it.
struct SocketAddress;

class FileBodyServer : public httplib::Server {
public:
    FileBodyServer();
    ~FileBodyServer() override;

    // Makes `res`'s body the `count` bytes of `file` from `first` on. A file that shrinks meanwhile
    // ends the connection short, so the client sees the body is incomplete.
    static void setFileBody(httplib::Response& res, std::shared_ptr<const ReadOnlyFile> file, std::uint64_t first,
                            std::uint64_t count, const char* contentType);

    // Serves the socket that bind_to_port() or bind_to_any_port() made until stopServing(), on as many
    // threads as the library's pool has, and closes it; false when no socket was bound. Blocks; call once.
    // The read and write timeouts are those set before the socket was bound.
    bool serve();
    // Ends serve() from any thread, before it starts too: no connection is taken any more, one waiting
    // for its next request is closed at once, and one sending ends with its answer.
    void stopServing();

private:
    void acceptAndServe(int listening, const SocketAddress& local);
    void serveConnection(int sock, const SocketAddress& peer, const SocketAddress& local);

    // Readable once stopServing() was called.
    int stopEvent_ = -1;
};

} // namespace lc
