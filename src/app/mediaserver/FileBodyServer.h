#pragma once

// cpp-httplib's server with two things changed: how connections are taken, and how a file body is sent.
// Everything else (request parsing, routing, the library's own 416 answers, headers, keep-alive) stays
// the library's.
//
// Connections: the library gives each connection a thread of its pool for as long as it is open, so a
// few peers that connect and say nothing (or say it slowly) hold every thread and the board's requests
// wait behind them. Here one thread at a time, the one that leads, holds every connection that is not
// being answered: it accepts them and waits for their requests on one epoll set, reading each request's
// head as it comes. Only a connection whose whole head is there is answered: the first one by the
// leading thread itself, at once and without waking another thread (as a player's seek is answered in
// the time it takes to open the file and write), others that came with it by the serving threads. Before
// the leading thread would wait for its peer (a socket that takes no more bytes for now, a request that
// has not come whole) or do long work, it hands the lead to an idle thread, so connections are never
// left untaken behind a slow answer. A thread answers its request (and any others already there) and
// hands the connection back to wait for its next one.
// An idle or slow peer costs a socket and a few bytes, never a thread: a request is answered as fast
// while hundreds of idle connections are held as with none. A connection that asks nothing within the
// keep-alive time-out, or whose head has not come whole within the read time-out of its first byte, is
// closed; so is one whose head is too large (431) or that uses another method than GET or HEAD (405).
// A Range header reaches the routes as kRequestRangeHeader (RequestHead).

// File bodies: each connection runs on a stream of ours instead of the library's socket stream. The
// body's content provider hands the library's sink a placeholder of the span's length; the connection's
// stream, which knows the placeholder, sends the file's bytes in its place with sendfile(2), from the
// page cache to the socket and never through a buffer of ours. A body provider that runs on any other
// stream falls back to reading the file through a buffer.

#include <httplib.h>

#include <atomic>
#include <cstddef>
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

    // The most connections held while they wait for a request; one more is closed as it comes.
    static constexpr std::size_t kMaxWaitingConnections = 1024;

    // Before work that may take long on a serving thread (a picture's first encoding): lets another
    // thread take the connections that come meanwhile. Nothing elsewhere.
    static void beforeLongWork();

    // Serves the socket that bind_to_port() or bind_to_any_port() made until stopServing(): waits for
    // requests and answers them on the calling thread and as many more as the library's pool has, then
    // closes it; false when no socket was bound. Blocks; call once. The read and write timeouts are those
    // set before the socket was bound.
    bool serve();
    // Ends serve() from any thread, before it starts too: no connection is taken any more, one waiting
    // for its next request is closed at once, and one sending ends with its answer.
    void stopServing();
    // Connections waiting for their next request now; any thread.
    std::size_t waitingConnections() const { return waiting_.load(); }

    // A connection between two requests (opaque outside).
    struct Connection;

private:
    struct Workers;
    struct Waiting;
    // The leading thread's part: waits until a connection's request is whole and returns it (giving any
    // others whose requests came with it to the serving threads); none once the server stops.
    std::unique_ptr<Connection> waitForRequest(int listening, Workers& workers, Waiting& waiting);
    void serveRequests(int listening, const SocketAddress& local, Workers& workers, Waiting& waiting);
    // Answers the requests whose heads are there; whether the connection may wait for another. A
    // leading thread passes the lead on before it would wait.
    // `stillLeads` turns false once it has.
    bool answerRequests(Connection& connection, const SocketAddress& local, Workers* leading, bool& stillLeads);

    // Readable once stopServing() was called.
    int stopEvent_ = -1;
    std::atomic<std::size_t> waiting_{0};
};

} // namespace lc
