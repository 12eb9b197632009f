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
// request. One thread at a time leads: it runs the waiting side (Waiting).
struct FileBodyServer::Workers {
    struct Worker {
        std::condition_variable wake;
        std::unique_ptr<Connection> next;
        bool lead = false;
    };

    std::mutex lock;
    std::vector<Worker*> idle;
    std::deque<std::unique_ptr<Connection>> queued;
    // Answered connections that may wait for another request, for the leading thread.
    std::vector<std::unique_ptr<Connection>> returned;
    // Whether a thread leads, or was asked to.
    bool led = false;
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

    // The next connection for `worker`, or none with `leads` set when it is to lead; none once the
    // server stops.
    std::unique_ptr<Connection> take(Worker& worker, bool& leads)
    {
        std::unique_lock guard(lock);
        leads = false;
        if (stopping)
            return nullptr;
        if (!queued.empty()) {
            std::unique_ptr<Connection> first = std::move(queued.front());
            queued.pop_front();
            return first;
        }
        if (!led) {
            led = leads = true;
            return nullptr;
        }
        idle.push_back(&worker);
        worker.wake.wait(guard, [&] { return worker.next || worker.lead || stopping; });
        std::erase(idle, &worker);
        leads = std::exchange(worker.lead, false) && !stopping;
        return std::move(worker.next);
    }

    // The leading thread stops leading: an idle thread leads instead, or else the next one that is free.
    void passLead()
    {
        std::lock_guard guard(lock);
        led = false;
        if (stopping || idle.empty())
            return;
        Worker* worker = idle.back();
        idle.pop_back();
        worker->lead = led = true;
        worker->wake.notify_one();
    }

    // The leading thread, free again: whether it leads on, as it does unless connections are queued for
    // a thread (then it takes them, and the lead goes on as by passLead()).
    bool keepsLead()
    {
        {
            std::lock_guard guard(lock);
            if (queued.empty() || stopping)
                return true;
        }
        passLead();
        return false;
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

// The waiting side, which only the leading thread touches: the epoll set and the connections in it.
struct FileBodyServer::Waiting {
    int events = ::epoll_create1(EPOLL_CLOEXEC);
    std::unordered_map<int, std::unique_ptr<Connection>> connections;

    ~Waiting()
    {
        connections.clear();
        if (events >= 0)
            ::close(events);
    }
    bool watch(int fd) const
    {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        return ::epoll_ctl(events, EPOLL_CTL_ADD, fd, &event) == 0;
    }
};

bool FileBodyServer::serve()
{
    const socket_t listening = svr_sock_;
    if (listening == INVALID_SOCKET || stopEvent_ < 0)
        return false;
    // Connections wait in the backlog while the leading thread is busy: the library's is very short.
    ::listen(listening, SOMAXCONN);
    // Bound to one address, that is every connection's own; bound to all of them, each is asked.
    SocketAddress local = SocketAddress::ofSocket(listening);
    if (local.isWildcard())
        local = {};
    ::fcntl(listening, F_SETFL, ::fcntl(listening, F_GETFL) | O_NONBLOCK);
    Workers workers;
    Waiting waiting;
    if (waiting.events < 0 || !waiting.watch(listening) || !waiting.watch(stopEvent_)
        || !waiting.watch(workers.returnEvent)) {
        ::close(svr_sock_.exchange(INVALID_SOCKET));
        return true;
    }
    std::vector<std::thread> threads;
    for (unsigned count = CPPHTTPLIB_THREAD_POOL_COUNT; count > 0; --count)
        threads.emplace_back([&, listening] { serveRequests(listening, local, workers, waiting); });
    serveRequests(listening, local, workers, waiting);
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

void FileBodyServer::beforeLongWork()
{
    if (ConnectionStream* stream = ConnectionStream::current())
        stream->beforeWaiting();
}

std::unique_ptr<FileBodyServer::Connection> FileBodyServer::waitForRequest(int listening, Workers& workers,
                                                                           Waiting& waiting)
{
    using Clock = std::chrono::steady_clock;
    const auto keepAlive = std::chrono::seconds(keep_alive_timeout_sec_);
    const auto headTime = std::chrono::milliseconds(milliseconds(read_timeout_sec_, read_timeout_usec_));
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
                // A whole head that took less than the chunk: the rest (a later request) is read after it.
                if (static_cast<std::size_t>(got) < chunk.size() && hasWholeHead(connection.pending))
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
    // The first connection whose request is whole, for this thread to answer.
    std::unique_ptr<Connection> mine;
    // Where a connection goes once it has read: answered once its request is whole (also when the peer
    // has ended its side after it), on waiting, or closed when it ended or asked what is not answered
    // here.
    const auto place = [&](std::unique_ptr<Connection> connection, bool open) {
        const RequestHead head = prepareRequestHead(connection->pending);
        if (head == RequestHead::ready) {
            if (!mine)
                mine = std::move(connection);
            else
                workers.give(std::move(connection));
            return;
        }
        if (!open)
            return;
        if (head != RequestHead::incomplete) {
            const std::string& answer = refusalAnswer(head);
            ::send(connection->sock, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            return;
        }
        if (!waiting.watch(connection->sock))
            return;
        const int sock = connection->sock;
        waiting.connections.emplace(sock, std::move(connection));
    };
    for (;;) {
        waiting_ = waiting.connections.size();
        int timeoutMs = -1;
        const Clock::time_point now = Clock::now();
        for (const auto& [sock, connection] : waiting.connections) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(connection->deadline - now).count();
            timeoutMs = timeoutMs < 0 ? static_cast<int>(std::max<long long>(0, left))
                                      : static_cast<int>(std::clamp<long long>(left, 0, timeoutMs));
        }
        std::array<epoll_event, 64> ready{};
        const int count = ::epoll_wait(waiting.events, ready.data(), ready.size(), timeoutMs);
        if (count < 0 && errno != EINTR)
            break;
        bool stopped = false;
        for (int index = 0; index < std::max(count, 0); ++index) {
            const int fd = ready[index].data.fd;
            if (fd == stopEvent_) {
                stopped = true;
            } else if (fd == listening) {
                // Once a request is there to answer, the connections after it wait in the backlog: it is
                // answered first, and they are taken on the next round.
                while (!mine) {
                    SocketAddress peer;
                    peer.length = sizeof peer.address;
                    const int sock = ::accept4(listening, reinterpret_cast<sockaddr*>(&peer.address), &peer.length,
                                               SOCK_CLOEXEC | SOCK_NONBLOCK);
                    if (sock < 0) {
                        if (errno == EMFILE || errno == ENFILE)
                            std::this_thread::sleep_for(kOutOfDescriptorsPause);
                        else if (errno != EAGAIN && errno != EWOULDBLOCK && !acceptMayWork(errno))
                            stopped = true; // the listening socket is broken
                        break;
                    }
                    auto connection = std::make_unique<Connection>(sock, peer, keep_alive_max_count_);
                    // More than this are not players: the newest is closed at once.
                    if (waiting.connections.size() >= kMaxWaitingConnections)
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
            } else if (const auto found = waiting.connections.find(fd); found != waiting.connections.end()) {
                std::unique_ptr<Connection> connection = std::move(found->second);
                waiting.connections.erase(found);
                ::epoll_ctl(waiting.events, EPOLL_CTL_DEL, fd, nullptr);
                const bool open = readFrom(*connection);
                place(std::move(connection), open);
            }
        }
        if (stopped)
            break;
        const Clock::time_point after = Clock::now();
        std::erase_if(waiting.connections, [&](const auto& entry) {
            if (entry.second->deadline > after)
                return false;
            ::epoll_ctl(waiting.events, EPOLL_CTL_DEL, entry.first, nullptr);
            return true;
        });
        if (mine) {
            waiting_ = waiting.connections.size();
            return mine;
        }
    }
    waiting_ = 0;
    waiting.connections.clear();
    return nullptr;
}

void FileBodyServer::serveRequests(int listening, const SocketAddress& local, Workers& workers, Waiting& waiting)
{
    blockBrokenPipeSignal();
    Workers::Worker self;
    bool leads = false;
    for (;;) {
        std::unique_ptr<Connection> connection;
        if (!leads)
            connection = workers.take(self, leads);
        if (leads) {
            connection = waitForRequest(listening, workers, waiting);
            if (!connection) {
                workers.stop();
                return;
            }
        } else if (!connection) {
            return;
        }
        bool stillLeads = leads;
        const bool goesOn = answerRequests(*connection, local, leads ? &workers : nullptr, stillLeads);
        if (goesOn)
            workers.handBack(std::move(connection));
        connection.reset();
        leads = stillLeads && workers.keepsLead();
    }
}

// The library's own handling of a request, on a stream of ours, for every request whose head is there.
bool FileBodyServer::answerRequests(Connection& connection, const SocketAddress& local, Workers* leading,
                                    bool& stillLeads)
{
    ConnectionStream stream(connection, milliseconds(read_timeout_sec_, read_timeout_usec_),
                            milliseconds(write_timeout_sec_, write_timeout_usec_), local);
    if (leading)
        stream.setBeforeWaiting([leading, &stillLeads] {
            stillLeads = false;
            leading->passLead();
        });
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
