#include "app/mediaserver/FileBodyServer.h"

#include "app/mediaserver/ConnectionStream.h"
#include "app/mediaserver/RequestHead.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lc {
namespace {

// How long the waiting thread pauses before it accepts again when this process has no descriptor left.
constexpr std::chrono::milliseconds kOutOfDescriptorsPause{10};

// What accept(2) reports for a connection that failed before it was taken, or for a lack of memory or
// descriptors that may pass: the listening socket itself is fine.
// What accept(2) reports for a connection that failed before it was taken, or for a lack of memory or
// descriptors that may pass: the listening socket itself is fine.
bool acceptMayWork(int error)
{
    switch (error) {
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return true;
    default:
        return false;
    }
}

} // namespace

// The serving threads, and the connections that wait for one of them. A connection goes to the thread
// that became free last, whose stack and caches are warm: a lone player's requests are all answered by
// the same thread, as a thread taking turns with seven others doubled the processor time of a short
// request.
struct FileBodyServer::Workers {
    struct Worker {
        std::condition_variable wake;
        std::unique_ptr<Connection> next;
    };

    std::mutex lock;
    std::vector<Worker*> idle;
    std::deque<std::unique_ptr<Connection>> queued;
    // Answered connections that may wait for another request, for the waiting thread.
    std::vector<std::unique_ptr<Connection>> returned;
    bool stopping = false;
    // Readable when `returned` has connections.
    int returnEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    ~Workers() { ::close(returnEvent); }

    void give(std::unique_ptr<Connection> connection)
    {
        std::lock_guard guard(lock);
        if (idle.empty()) {
            queued.push_back(std::move(connection));
            return;
        }
        Worker* worker = idle.back();
        idle.pop_back();
        worker->next = std::move(connection);
        worker->wake.notify_one();
    }

    // The next connection for `worker`; none once the server stops.
    std::unique_ptr<Connection> take(Worker& worker)
    {
        std::unique_lock guard(lock);
        if (!queued.empty() && !stopping) {
            std::unique_ptr<Connection> first = std::move(queued.front());
            queued.pop_front();
            return first;
        }
        idle.push_back(&worker);
        worker.wake.wait(guard, [&] { return worker.next || stopping; });
        std::erase(idle, &worker);
        return std::move(worker.next);
    }

    void handBack(std::unique_ptr<Connection> connection)
    {
        {
            std::lock_guard guard(lock);
            if (stopping)
                return;
            returned.push_back(std::move(connection));
        }
        ::eventfd_write(returnEvent, 1);
    }

    void stop()
    {
        std::lock_guard guard(lock);
        stopping = true;
        for (Worker* worker : idle)
            worker->wake.notify_one();
    }
};

bool FileBodyServer::serve()
{
    const socket_t listening = svr_sock_;
    if (listening == INVALID_SOCKET || stopEvent_ < 0)
        return false;
    // Connections wait in the backlog while the waiting thread is busy: the library's is very short.
    ::listen(listening, SOMAXCONN);
    // Bound to one address, that is every connection's own; bound to all of them, each is asked.
    SocketAddress local = SocketAddress::ofSocket(listening);
    if (local.isWildcard())
        local = {};
    ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) | O_NONBLOCK);
    Workers workers;
    std::vector<std::thread> threads;
    for (unsigned count = CPPHTTPLIB_THREAD_POOL_COUNT; count > 0; --count)
        threads.emplace_back([this, &local, &workers] { serveRequests(local, workers); });
    waitForRequests(listening, workers);
    workers.stop();
    for (std::thread& thread : threads)
        thread.join();
    ::close(svr_sock_.exchange(INVALID_SOCKET));
    return true;
}

void FileBodyServer::stopServing()
{
    if (stopEvent_ >= 0)
        ::eventfd_write(stopEvent_, 1);
}

void FileBodyServer::waitForRequests(int listening, Workers& workers)
{
    using Clock = std::chrono::steady_clock;
    const auto keepAlive = std::chrono::seconds(keep_alive_timeout_sec_);
    const auto headTime = std::chrono::milliseconds(milliseconds(read_timeout_sec_, read_timeout_usec_));
    const int events = ::epoll_create1(EPOLL_CLOEXEC);
    if (events < 0)
        return;
    const auto watch = [events](int fd) {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        return ::epoll_ctl(events, EPOLL_CTL_ADD, fd, &event) == 0;
    };
    if (!watch(listening) || !watch(stopEvent_) || !watch(workers.returnEvent)) {
        ::close(events);
        return;
    }
    std::unordered_map<int, std::unique_ptr<Connection>> waiting;
    // Reads what has come; false once the peer has ended its side (or the connection failed).
    const auto readFrom = [&](Connection& connection) {
        const bool fresh = connection.pending.empty();
        std::array<char, 4096> chunk;
        bool open = true;
        for (;;) {
            const ssize_t got = ::recv(connection.sock, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (got > 0) {
                connection.pending.append(chunk.data(), static_cast<std::size_t>(got));
                if (connection.pending.size() > kMaxRequestHeadBytes)
                    break;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            break;
        }
        // The head's first bytes start its clock: a peer that sends one byte at a time gains nothing.
        if (fresh && !connection.pending.empty())
            connection.deadline = std::min(connection.deadline, Clock::now() + headTime);
        return open;
    };
    // Where a connection goes once it has read: on to a thread once its request is whole (also when the
    // peer has ended its side after it), on waiting, or closed when it ended or asked what is not
    // answered here.
    const auto place = [&](std::unique_ptr<Connection> connection, bool open) {
        const RequestHead head = prepareRequestHead(connection->pending);
        if (head == RequestHead::ready)
            return workers.give(std::move(connection));
        if (!open)
            return;
        if (head != RequestHead::incomplete) {
            const std::string& answer = refusalAnswer(head);
            ::send(connection->sock, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            return;
        }
        if (!watch(connection->sock))
            return;
        const int sock = connection->sock;
        waiting.emplace(sock, std::move(connection));
    };
    for (;;) {
        waiting_ = waiting.size();
        int timeoutMs = -1;
        const Clock::time_point now = Clock::now();
        for (const auto& [sock, connection] : waiting) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(connection->deadline - now).count();
            timeoutMs = timeoutMs < 0 ? static_cast<int>(std::max<long long>(0, left))
                                      : static_cast<int>(std::clamp<long long>(left, 0, timeoutMs));
        }
        std::array<epoll_event, 64> ready{};
        const int count = ::epoll_wait(events, ready.data(), ready.size(), timeoutMs);
        if (count < 0 && errno != EINTR)
            break;
        bool stopped = false;
        for (int index = 0; index < std::max(count, 0); ++index) {
            const int fd = ready[index].data.fd;
            if (fd == stopEvent_) {
                stopped = true;
            } else if (fd == listening) {
                for (;;) {
                    SocketAddress peer;
                    peer.length = sizeof peer.address;
                    const int sock = ::accept4(listening, reinterpret_cast<sockaddr*>(&peer.address), &peer.length, SOCK_CLOEXEC);
                    if (sock < 0) {
                        if (errno == EMFILE || errno == ENFILE)
                            std::this_thread::sleep_for(kOutOfDescriptorsPause);
                        else if (errno != EAGAIN && errno != EWOULDBLOCK && !acceptMayWork(errno))
                            stopped = true; // the listening socket is broken
                        break;
                    }
                    auto connection = std::make_unique<Connection>(sock, peer, keep_alive_max_count_);
                    // More than this are not players: the newest is closed at once.
                    if (waiting.size() >= kMaxWaitingConnections)
                        continue;
                    connection->deadline = Clock::now() + keepAlive;
                    // Usually the request is there already.
                    const bool open = readFrom(*connection);
                    place(std::move(connection), open);
                }
            } else if (fd == workers.returnEvent) {
                eventfd_t drained = 0;
                ::eventfd_read(workers.returnEvent, &drained);
                std::vector<std::unique_ptr<Connection>> back;
                {
                    std::lock_guard guard(workers.lock);
                    back.swap(workers.returned);
                }
                for (std::unique_ptr<Connection>& connection : back) {
                    connection->deadline = Clock::now() + (connection->pending.empty() ? keepAlive : headTime);
                    const bool open = readFrom(*connection);
                    place(std::move(connection), open);
                }
            } else if (const auto found = waiting.find(fd); found != waiting.end()) {
                std::unique_ptr<Connection> connection = std::move(found->second);
                waiting.erase(found);
                ::epoll_ctl(events, EPOLL_CTL_DEL, fd, nullptr);
                const bool open = readFrom(*connection);
                place(std::move(connection), open);
            }
        }
        if (stopped)
            break;
        const Clock::time_point after = Clock::now();
        std::erase_if(waiting, [&](const auto& entry) {
            if (entry.second->deadline > after)
                return false;
            ::epoll_ctl(events, EPOLL_CTL_DEL, entry.first, nullptr);
            return true;
        });
    }
    waiting_ = 0;
    waiting.clear();
    ::close(events);
}

void FileBodyServer::serveRequests(const SocketAddress& local, Workers& workers)
{
    blockBrokenPipeSignal();
    Workers::Worker self;
    while (std::unique_ptr<Connection> connection = workers.take(self)) {
        if (answerRequests(*connection, local))
            workers.handBack(std::move(connection));
    }
}

// The library's own handling of a request, on a stream of ours, for every request whose head is there.
bool FileBodyServer::answerRequests(Connection& connection, const SocketAddress& local)
{
    ConnectionStream stream(connection, milliseconds(read_timeout_sec_, read_timeout_usec_),
                            milliseconds(write_timeout_sec_, write_timeout_usec_), local);
    ConnectionStream::current() = &stream;
    bool goesOn = true;
    for (;;) {
        bool closed = false;
        --connection.requestsLeft;
        if (!process_request(stream, connection.requestsLeft == 0, closed, {}) || closed || connection.requestsLeft == 0) {
            goesOn = false;
            break;
        }
        stream.dropRead();
        // The next request waits its turn unless the peer sent it already.
        if (prepareRequestHead(connection.pending) != RequestHead::ready)
            break;
    }
    ConnectionStream::current() = nullptr;
    return goesOn;
}
} // namespace lc
