#include "platform/network/LingeringClose.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lc {

void LingeringClose::start(int descriptor, std::chrono::milliseconds limit)
{
    if (descriptor < 0)
        return;
    new LingeringClose(descriptor, limit);
}

LingeringClose::LingeringClose(int descriptor, std::chrono::milliseconds limit)
    : QObject(QCoreApplication::instance()), descriptor_(descriptor)
{
    ::fcntl(descriptor_, F_SETFL, ::fcntl(descriptor_, F_GETFL) | O_NONBLOCK);
    // The end of the stream follows the last words that are already written.
    ::shutdown(descriptor_, SHUT_WR);
    readable_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, [this] {
        readAndDrop();
        // Past the bound nothing more is read: the peer's bytes wait in the system's buffers, and then
        // the peer, until the limit.
        if (descriptor_ >= 0 && dropped_ >= kDrainBytes)
            readable_->setEnabled(false);
    });
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] { finish(); });
    limit_.start(limit);
    readAndDrop();
}

LingeringClose::~LingeringClose()
{
    closeDescriptor();
}

void LingeringClose::readAndDrop()
{
    char bytes[4096];
    while (descriptor_ >= 0 && dropped_ < kDrainBytes) {
        const ssize_t got = ::recv(descriptor_, bytes, sizeof bytes, 0);
        if (got > 0) {
            dropped_ += got;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got < 0 && errno == EINTR)
            continue;
        // The peer closed its side too (or the connection is gone): nothing is left to wait for.
        finish();
    }
}

void LingeringClose::finish()
{
    if (descriptor_ < 0)
        return;
    closeDescriptor();
    deleteLater();
}

void LingeringClose::closeDescriptor()
{
    if (descriptor_ < 0)
        return;
    limit_.stop();
    readable_->setEnabled(false);
    ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace lc
