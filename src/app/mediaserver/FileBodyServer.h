#pragma once

// cpp-httplib's server with one thing added: a response body can be a span of an open file, which goes
// from the page cache to the socket with sendfile(2) and never through a buffer of ours. Everything
// else (request parsing, routing, the library's own 416 answers, headers, keep-alive) stays the
// library's.
//
// How: each connection runs on a stream of ours instead of the library's socket stream. The body's
// content provider hands the library's sink a placeholder of the span's length; the connection's
// stream, which knows the placeholder, sends the file's bytes in its place. A body provider that runs
// on any other stream falls back to reading the file through a buffer.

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

class FileBodyServer : public httplib::Server {
public:
    // Makes `res`'s body the `count` bytes of `file` from `first` on. A file that shrinks meanwhile
    // ends the connection short, so the client sees the body is incomplete.
    static void setFileBody(httplib::Response& res, std::shared_ptr<const ReadOnlyFile> file, std::uint64_t first,
                            std::uint64_t count, const char* contentType);

private:
    bool process_and_close_socket(socket_t sock) override;
};

} // namespace lc
