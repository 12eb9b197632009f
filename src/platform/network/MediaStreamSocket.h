#pragma once

// A TCP client socket that streams media to the board from the encoder's and the capture's threads.
// It is a POSIX socket rather than a QTcpSocket because its writes come from threads that own no event
// loop and must block while the board reads slower than we encode: a Qt socket belongs to one thread and
// would queue without bound instead.
//
// connect() returns at once; the attempt runs on a thread of the socket's own. A write made while the
// attempt runs waits for its outcome, so the first packets are not lost. close() may come from any
// thread, also while another thread is inside write(): that write fails, and the descriptor is released
// only when the last holder lets go of the object.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace lc {

class MediaStreamSocket {
public:
    enum class State { idle, connecting, connected, failed, closed };
    // Called once, on the socket's own thread, with an empty error on success.
    using ConnectHandler = std::function<void(const QString& error)>;

    MediaStreamSocket();
    ~MediaStreamSocket();
    MediaStreamSocket(const MediaStreamSocket&) = delete;
    MediaStreamSocket& operator=(const MediaStreamSocket&) = delete;

    static constexpr std::chrono::milliseconds kDefaultWriteTimeout{5000};

    // How long one write may wait for the board to take data before the socket gives up; set before
    // connect().
    void setWriteTimeout(std::chrono::milliseconds timeout) { writeTimeout_ = timeout; }
    // Called once, on the writing thread, when a write finds that the board went away or stopped taking
    // data (the socket is closed then); never after close(). Set before connect().
    void setLostHandler(std::function<void()> handler) { lostHandler_ = std::move(handler); }
    // Starts one attempt; a second call is ignored. `host` is a numeric IPv4 or IPv6 address.
    void connect(const QString& host, quint16 port, std::chrono::milliseconds timeout, ConnectHandler handler);
    // Writes every byte or fails; false when not connected, closed, the peer went away, or it took nothing
    // for the write time-out (the socket is closed in those two cases).
    bool write(const QByteArray& bytes);
    // Any thread, any number of times.
    void close();

    State state() const;
    // Blocks until the attempt has an outcome (tests).
    State waitForOutcome() const;

private:
    void run(QString host, quint16 port, std::chrono::milliseconds timeout, ConnectHandler handler);
    // Under mutex_.
    void finishAttempt(State state, int fd);
    void closeLocked();

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::mutex writeMutex_;
    State state_ = State::idle;
    int fd_ = -1;
    // Wakes the attempt when close() comes while it waits.
    int wakeFd_ = -1;
    std::thread attempt_;
    std::chrono::milliseconds writeTimeout_ = kDefaultWriteTimeout;
    std::function<void()> lostHandler_;
};

QString describe(MediaStreamSocket::State state);

} // namespace lc
